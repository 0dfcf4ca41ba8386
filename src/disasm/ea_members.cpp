// Members with one effective address written between a fixed prefix and an
// optional register suffix: one row each, one routine for all.
#include "src/disasm/ea/ea.h"
#include "src/disasm/families.h"

namespace {

// Conditions beyond mask / value.
enum class Cond : uint8_t {
    None,
    SizeNot3,     // bits 7-6 not 3
    ModeNot0,     // bits 5-3 not 0
    ModeNot1,     // bits 5-3 not 1
    ModeNot01,    // bits 5-3 neither 0 nor 1
    Below3C,      // bits 5-0 below 3C
    Negx,         // size not 3, and w not 403A
};

// How the immediate size is found: a fixed code, or the size field.
constexpr int16_t SIZE_FIELD = -1;

// An unsized member's text before the operand, the same for every size.
consteval SizedName same(const char* text)
{
    return {{{Name(text)}, {Name(text)}, {Name(text)}, {Name(text)}}};
}

// The text after the operand, with the end of the line; a register's
// number (bits 11-9) replaces the character at `digit`.
struct Suffix {
    Name text;
    uint8_t digit;  // 0: no register
};
constexpr Suffix NoSuffix = {"\n", 0}, SrSuffix = {",SR\n", 0}, CcrSuffix = {",CCR\n", 0},
                 AnSuffix = {",A0\n", 2}, DnSuffix = {",D0\n", 2};

struct EaRow {
    uint16_t mask, value;
    Cond cond;
    SizedName prefix;  // by the size field
    Suffix suffix;
    int16_t imm_size;
};

enum Row {
    MOVE_TO_SR, MOVE_FROM_SR, MOVE_TO_CCR, MOVE_FROM_CCR, JMP, JSR, PEA, LEA, NBCD, TAS,
    MULU_W, MULS_W, DIVU_W, DIVS_W, CLR, TST, NEG, NEGX, NOT,
};

constexpr EaRow EaRows[] = {
    {0xFFC0, 0x46C0, Cond::None, same("MOVE.W "), SrSuffix, 1},
    {0xFFC0, 0x40C0, Cond::None, same("MOVE.W SR,"), NoSuffix, 1},
    {0xFFC0, 0x44C0, Cond::None, same("MOVE.W "), CcrSuffix, 1},
    {0xFFC0, 0x42C0, Cond::None, same("MOVE.W CCR,"), NoSuffix, 1},
    {0xFFC0, 0x4EC0, Cond::None, same("JMP "), NoSuffix, 2},
    {0xFFC0, 0x4E80, Cond::None, same("JSR "), NoSuffix, 2},
    {0xFFC0, 0x4840, Cond::ModeNot01, same("PEA.L "), NoSuffix, 2},
    {0xF1C0, 0x41C0, Cond::ModeNot0, same("LEA.L "), AnSuffix, 2},
    {0xFFC0, 0x4800, Cond::ModeNot1, same("NBCD.B "), NoSuffix, 0},
    {0xFFC0, 0x4AC0, Cond::Below3C, same("TAS.B "), NoSuffix, 0},
    {0xF1C0, 0xC0C0, Cond::None, same("MULU.W "), DnSuffix, 1},
    {0xF1C0, 0xC1C0, Cond::None, same("MULS.W "), DnSuffix, 1},
    {0xF1C0, 0x80C0, Cond::None, same("DIVU.W "), DnSuffix, 1},
    {0xF1C0, 0x81C0, Cond::None, same("DIVS.W "), DnSuffix, 1},
    {0xFF00, 0x4200, Cond::SizeNot3, sized_names("CLR."), NoSuffix, SIZE_FIELD},
    {0xFF00, 0x4A00, Cond::SizeNot3, sized_names("TST."), NoSuffix, SIZE_FIELD},
    {0xFF00, 0x4400, Cond::SizeNot3, sized_names("NEG."), NoSuffix, SIZE_FIELD},
    {0xFF00, 0x4000, Cond::Negx, sized_names("NEGX."), NoSuffix, SIZE_FIELD},
    {0xFF00, 0x4600, Cond::SizeNot3, sized_names("NOT."), NoSuffix, SIZE_FIELD},
};

bool holds(Cond c, uint16_t w)
{
    unsigned mode = (w >> 3) & 7;
    switch (c) {
    case Cond::None: return true;
    case Cond::SizeNot3: return ((w >> 6) & 3) != 3;
    case Cond::ModeNot0: return mode != 0;
    case Cond::ModeNot1: return mode != 1;
    case Cond::ModeNot01: return mode > 1;
    case Cond::Below3C: return (w & 0x3F) < 0x3C;
    case Cond::Negx: return ((w >> 6) & 3) != 3 && w != 0x403A;
    }
    return false;
}

// Inline in each member, so that its row is a constant: its condition and
// its texts are chosen by the compiler, not by branches at run time.
[[gnu::always_inline]] inline void ea_member_row(Row row, uint32_t address)
{
    const EaRow& r = EaRows[row];
    uint16_t w = code_word(0);
    if ((w & r.mask) != r.value || !holds(r.cond, w)) {
        reject(address);
        return;
    }
    unsigned size = (w >> 6) & 3;
    begin_ea(address, r.imm_size == SIZE_FIELD ? int16_t(size) : r.imm_size, 0, 0, 0, 0);
    // An unsized member's four names are one: the first, with no index; a
    // sized one's by the size read back, so that it is not kept across the call.
    put_text(r.prefix[r.imm_size == SIZE_FIELD ? unsigned(DecodeState.imm_size_code) & 3 : 0]);
    format_ea(1);
    if (r.suffix.digit)
        put_text_digits(r.suffix.text, r.suffix.digit, (w >> 9) & 7);
    else
        put_text(r.suffix.text);
}

[[gnu::always_inline]] inline void ea_member(Row row, uint32_t address)
{
    member_by_window<Row, ea_member_row>(row, address);
}

}  // namespace

void match_move_to_sr(uint32_t a) { ea_member(MOVE_TO_SR, a); }
void match_move_from_sr(uint32_t a) { ea_member(MOVE_FROM_SR, a); }
void match_move_to_ccr(uint32_t a) { ea_member(MOVE_TO_CCR, a); }
void match_move_from_ccr(uint32_t a) { ea_member(MOVE_FROM_CCR, a); }
void match_jmp(uint32_t a) { ea_member(JMP, a); }
void match_jsr(uint32_t a) { ea_member(JSR, a); }
void match_pea(uint32_t a) { ea_member(PEA, a); }
void match_lea(uint32_t a) { ea_member(LEA, a); }
void match_nbcd(uint32_t a) { ea_member(NBCD, a); }
void match_tas(uint32_t a) { ea_member(TAS, a); }
void match_mulu_w(uint32_t a) { ea_member(MULU_W, a); }
void match_muls_w(uint32_t a) { ea_member(MULS_W, a); }
void match_divu_w(uint32_t a) { ea_member(DIVU_W, a); }
void match_divs_w(uint32_t a) { ea_member(DIVS_W, a); }
void match_clr(uint32_t a) { ea_member(CLR, a); }
void match_tst(uint32_t a) { ea_member(TST, a); }
void match_neg(uint32_t a) { ea_member(NEG, a); }
void match_negx(uint32_t a) { ea_member(NEGX, a); }
void match_not(uint32_t a) { ea_member(NOT, a); }

// CHK: the size comes from bits 8-6 (4 long, 6 word, 5 none).
void match_chk(uint32_t a)
{
    uint16_t w = code_word(0);
    unsigned opmode = (w >> 6) & 7;
    if ((w & 0xF100) != 0x4100 || opmode == 7) {
        reject(a);
        return;
    }
    begin_ea(a, opmode == 4 ? 2 : 1, 0, 0, 0, 0);
    put_text(opmode == 4 ? "CHK.L " : opmode == 6 ? "CHK.W " : "CHK. ");
    format_ea(1);
    put_text(",D");
    put_dec(int16_t((w >> 9) & 7));
    put_char('\n');
}
