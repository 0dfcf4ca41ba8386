// Small writers every window uses: a text at a place in an attribute, runs
// of blanks, and register bytes as lower-case hexadecimal digits.
#pragma once

#include <cstdint>

#include "src/drivers/link_driver.h"

// Picks the table of the machine this program is built for.
template <typename T>
const T& for_host(const T& pcat, const T& pc98)
{
  return Host == HOST_PC98 ? pc98 : pcat;
}

void write_at(int column, int row, unsigned attribute, const char* text);
void write_here(unsigned attribute, const char* text);   // at the cursor
// At most limit characters of the text.
void write_cut(int column, int row, unsigned attribute, const char* text, int limit);
void write_blanks(int column, int row, unsigned attribute, int count);
void write_blanks_here(unsigned attribute, int count);
// count bytes as "%02x" each, first byte first.
void write_hex_bytes(int column, int row, unsigned attribute, const uint8_t* bytes, int count);

