// The memory dump block: a header row and 16 rows of 16 bytes from
// CodeWindow bytes 0-255, written from the current cursor position.
#pragma once

#include <cstdint>

void paint_dump_block(uint32_t base);
