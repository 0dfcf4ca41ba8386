#include "src/loaders/loaders.h"

void load_srecords(uint32_t) {}
