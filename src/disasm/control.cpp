// Members with an extension word in front of the effective address:
// CMP2, CHK2, CAS, CALLM, MOVES.
#include "src/disasm/ea/ea.h"
#include "src/disasm/families.h"

namespace {

// CMP2 and CHK2 differ only in bit 11 of e1.
void bounds(uint32_t a, uint16_t e1_value, const char* mnemonic)
{
    uint16_t w = code_word(0), e1 = code_word(2);
    unsigned size = (w >> 9) & 3;
    if ((w & 0xF9C0) != 0x00C0 || size == 3 || (e1 & 0x0FFF) != e1_value) {
        reject(a);
        return;
    }
    begin_ea(a, int16_t(size), 0, 0, 0, 2);
    put_text(mnemonic);
    put_char(size_letter(size));
    put_char(' ');
    format_ea(1);
    put_char(',');
    put_ext_register(e1);
    put_char('\n');
}

}  // namespace

void match_cmp2(uint32_t a) { bounds(a, 0x0000, "CMP2."); }
void match_chk2(uint32_t a) { bounds(a, 0x0800, "CHK2."); }

void match_cas(uint32_t a)
{
    uint16_t w = code_word(0), e1 = code_word(2);
    unsigned size = (w >> 9) & 3;
    if ((w & 0xF9C0) != 0x08C0 || size == 0 || (w & 0x3F) == 0x3C || (e1 & 0xFE38) != 0) {
        reject(a);
        return;
    }
    // Bits 10-9: 1 byte, 2 word, 3 long.
    begin_ea(a, int16_t(size - 1), 0, 0, 0, 2);
    put_text("CAS.");
    put_char(size_letter(size - 1));
    put_text(" D");
    put_dec(int16_t(e1 & 7));
    put_text(",D");
    put_dec(int16_t((e1 >> 6) & 7));
    put_char(',');
    format_ea(1);
    put_char('\n');
}

void match_callm(uint32_t a)
{
    uint16_t w = code_word(0), e1 = code_word(2);
    if ((w & 0xFFC0) != 0x06C0 || ((w >> 3) & 7) <= 1 || (e1 & 0xFF00) != 0) {
        reject(a);
        return;
    }
    begin_ea(a, 0, 0, 0, 0, 2);
    put_text("CALLM #$");
    put_hex(e1 & 0xFF);
    put_char(',');
    format_ea(1);
    put_char('\n');
}

void match_moves(uint32_t a)
{
    uint16_t w = code_word(0), e1 = code_word(2);
    unsigned size = (w >> 6) & 3;
    if ((w & 0xFF00) != 0x0E00 || size == 3 || (e1 & 0x07FF) != 0) {
        reject(a);
        return;
    }
    begin_ea(a, int16_t(size), 0, 0, 0, 2);
    put_text("MOVES.");
    put_char(size_letter(size));
    put_char(' ');
    if (e1 & 0x0800) {
        put_ext_register(e1);
        put_char(',');
        format_ea(1);
    } else {
        format_ea(1);
        put_char(',');
        put_ext_register(e1);
    }
    put_char('\n');
}
