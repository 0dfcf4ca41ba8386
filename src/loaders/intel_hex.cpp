#include "src/loaders/loaders.h"

void load_intel_hex(uint32_t) {}
