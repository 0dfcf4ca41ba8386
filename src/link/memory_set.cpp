#include "src/link/memory_set.h"

void memory_set() {}
void fill_memory() {}
