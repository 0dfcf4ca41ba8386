// What the terminal shows for the cells of one row: Shift-JIS decoded with
// the CP932 table, double-byte characters always two columns wide, and a
// visible substitute for every byte that is no character.
#pragma once

#include "platform/console/console_model.h"

#include <cstdint>

constexpr wchar_t SUBSTITUTE_GLYPH = 0xFFFD;

// The character of a single byte or of a lead and trail byte, or 0 when it is
// none (control bytes, bytes without a character, unassigned pairs).
wchar_t sjis_single(uint8_t byte);
wchar_t sjis_pair(uint8_t lead, uint8_t trail);

// One entry per cell: the character drawn from that cell and the columns it
// takes (1, or 2 for a wide character, whose right cell then gets width 0).
// A narrow character made of two cells is followed by a blank. Widths follow
// wcwidth(), so the terminal backend's UTF-8 locale must be in force.
struct Glyph {
  wchar_t ch;
  uint8_t width;
};
void row_glyphs(const Cell* cells, int columns, Glyph* glyphs);
