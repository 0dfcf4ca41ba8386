#include "platform/console/glyphs.h"

#include <iconv.h>

#include <cwchar>
#include <vector>

namespace {

constexpr int LEADS = 0xFD - 0x81;   // 0x81-0xFC, the gap 0xA0-0xDF unused
constexpr int TRAILS = 0x100;

// The double-byte table, decoded once with iconv's CP932 (not SHIFT_JIS,
// which gives the yen sign for 0x5C and lacks the NEC extensions).
const std::vector<wchar_t>& pair_table() {
  static const std::vector<wchar_t> table = [] {
    std::vector<wchar_t> t(static_cast<size_t>(LEADS) * TRAILS, 0);
    iconv_t cd = iconv_open("WCHAR_T", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return t;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (lead >= 0xA0 && lead <= 0xDF) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (trail == 0x7F) continue;
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        wchar_t out[2] = {0, 0};
        char* in_p = in;
        char* out_p = reinterpret_cast<char*>(out);
        size_t in_left = 2, out_left = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == 0 && in_left == 0 &&
            out_left == sizeof out - sizeof(wchar_t)) {
          wchar_t ch = out[0];
          bool private_use = ch >= 0xE000 && ch <= 0xF8FF;   // user-defined area: no glyph
          if (!private_use && ch >= 0xA0) t[static_cast<size_t>(lead - 0x81) * TRAILS + trail] = ch;
        }
      }
    }
    iconv_close(cd);
    return t;
  }();
  return table;
}

}  // namespace

wchar_t sjis_single(uint8_t byte) {
  if (byte >= 0x20 && byte <= 0x7E) return byte;                    // CP932: 0x5C '\', 0x7E '~'
  if (byte == 0x7F) return 0x2302;                                  // the PC's own glyph for DEL
  if (byte >= 0xA1 && byte <= 0xDF) return 0xFF61 + (byte - 0xA1);  // half-width katakana
  return 0;
}

wchar_t sjis_pair(uint8_t lead, uint8_t trail) {
  if (lead < 0x81 || lead > 0xFC || (lead >= 0xA0 && lead <= 0xDF)) return 0;
  return pair_table()[static_cast<size_t>(lead - 0x81) * TRAILS + trail];
}

void row_glyphs(const Cell* cells, int columns, Glyph* glyphs) {
  for (int x = 0; x < columns; ++x) {
    const Cell& cell = cells[x];
    if (cell.pair == PAIR_CUT) {
      glyphs[x] = {L' ', 1};
      continue;
    }
    if (cell.pair == PAIR_LEAD && x + 1 < columns && cells[x + 1].pair == PAIR_TRAIL) {
      wchar_t ch = sjis_pair(cell.byte, cells[x + 1].byte);
      int width = ch ? wcwidth(ch) : -1;
      if (width == 2) {
        glyphs[x] = {ch, 2};
        glyphs[x + 1] = {0, 0};
      } else {
        // A narrow glyph (arrows, box lines, U+2212) keeps its two cells with
        // a blank; a pair that is no character shows two substitutes.
        glyphs[x] = {width == 1 ? ch : SUBSTITUTE_GLYPH, 1};
        glyphs[x + 1] = {width == 1 ? L' ' : SUBSTITUTE_GLYPH, 1};
      }
      ++x;
      continue;
    }
    wchar_t ch = sjis_single(cell.byte);
    glyphs[x] = {ch && wcwidth(ch) == 1 ? ch : SUBSTITUTE_GLYPH, 1};
  }
}
