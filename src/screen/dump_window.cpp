// One dump block: a header row, then 16 rows of an address, 16 bytes in
// hexadecimal and the same bytes as characters.
#include "src/screen/dump_window.h"

#include "platform/console/console.h"
#include "src/disasm/disasm.h"
#include "src/link/protocol.h"
#include "src/state/paint.h"

namespace {

struct DumpColours {
  unsigned address_title, offsets_title, characters_title;
  unsigned row_address, bytes;
  unsigned separator[3];       // the three blanks between bytes and characters
  unsigned ascii, kana, dot;
};
constexpr DumpColours DumpPcat = {0xF1, 0xE0, 0x60, 0x1F, 0x8F, {0x8F, 0x60, 0x8F}, 0x8F, 0x8F, 0x8F};
constexpr DumpColours DumpPc98 = {0x205, 0x207, 0x202, 0x206, 0x07, {0x07, 0x07, 0x07}, 0x02, 0x03, 0x01};

}  // namespace

void paint_dump_block(uint32_t base)
{
  const DumpColours& c = for_host(DumpPcat, DumpPc98);
  write_here(c.address_title, "address   ");
  write_here(c.offsets_title, " +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F ");
  write_here(c.characters_title, "  0123456789ABCDEF");
  for (int i = 0; i < 16; ++i) {
    const uint8_t* bytes = CodeWindow + 16 * i;
    console_set_attribute(c.row_address);
    console_printf("\r\n%-8lx  ", static_cast<unsigned long>(uint32_t(base + 16 * i)));
    console_set_attribute(c.bytes);
    // Bytes the target did not send are shown as unread, never as values.
    const bool read = code_byte_read(16 * i);
    for (int k = 0; k < 16; ++k) {
      if (!read) console_puts(" --");
      else console_printf(bytes[k] < 0x10 ? " 0%x" : " %x", bytes[k]);
    }
    for (unsigned a : c.separator) write_blanks_here(a, 1);
    for (int k = 0; k < 16; ++k) {
      uint8_t b = bytes[k];
      if (!read) {
        write_blanks_here(c.dot, 1);
        continue;
      }
      bool kana = b >= 0xA1 && b <= 0xDF;
      if ((b >= 0x21 && b <= 0x7F) || kana) {
        console_set_attribute(kana ? c.kana : c.ascii);
        console_putch(b);
      } else {
        write_here(c.dot, ".");
      }
    }
  }
}
