// Integer arithmetic and logic: dyadic, immediate, address, quick, two-register
// and long multiply/divide forms, one table and one routine each.
#include "src/disasm/ea/ea.h"
#include "src/disasm/families.h"

namespace {

// ---------------------------------------------------------------------------
// Dyadic operations: Dn with an effective address, order by bit 8.

enum class DyadicCond : uint8_t {
    AddLike,  // opmode not 3, 7; bit 8 clear or mode not 0, 1
    Or,       // mode not 1; opmode not 3, 7; not opmode 4-6 with mode 0
    Cmp,      // opmode not 3 (bit 8 is clear by the mask)
    Eor,      // mode not 1; opmode not 7 (bit 8 is set by the mask)
};

struct DyadicRow {
    uint16_t mask, value;
    DyadicCond cond;
    SizedName mnemonic;
};

enum Dyadic { OR, AND, ADD, SUB, CMP, EOR };

constexpr DyadicRow DyadicRows[] = {
    {0xF000, 0x8000, DyadicCond::Or, sized_names("OR.")},
    {0xF000, 0xC000, DyadicCond::AddLike, sized_names("AND.")},
    {0xF000, 0xD000, DyadicCond::AddLike, sized_names("ADD.")},
    {0xF000, 0x9000, DyadicCond::AddLike, sized_names("SUB.")},
    {0xF100, 0xB000, DyadicCond::Cmp, sized_names("CMP.")},
    {0xF100, 0xB100, DyadicCond::Eor, sized_names("EOR.")},
};

bool dyadic_holds(DyadicCond c, uint16_t w)
{
    unsigned opmode = (w >> 6) & 7, mode = (w >> 3) & 7;
    switch (c) {
    case DyadicCond::AddLike:
        return opmode != 3 && opmode != 7 && (!(w & 0x0100) || mode > 1);
    case DyadicCond::Or:
        return mode != 1 && opmode != 3 && opmode != 7 && !(opmode >= 4 && mode == 0);
    case DyadicCond::Cmp:
        return opmode != 3;
    case DyadicCond::Eor:
        return mode != 1 && opmode != 7;
    }
    return false;
}

// Inline in each member, as are the other families' routines below, so that
// its row is a constant and its conditions are chosen by the compiler.
[[gnu::always_inline]] inline void dyadic_row(Dyadic row, uint32_t a)
{
    const DyadicRow& r = DyadicRows[row];
    uint16_t w = code_word(0);
    if ((w & r.mask) != r.value || !dyadic_holds(r.cond, w)) {
        reject(a);
        return;
    }
    unsigned size = (w >> 6) & 3;
    begin_ea(a, int16_t(size), 0, 0, 0, 0);
    put_text(r.mnemonic[size]);
    unsigned dn = (w >> 9) & 7;
    if (w & 0x0100) {
        put_text_digits("D0,", 1, dn);
        format_ea(1);
        put_char('\n');
    } else {
        format_ea(1);
        put_text_digits(",D0\n", 2, dn);
    }
}
[[gnu::always_inline]] inline void dyadic(Dyadic row, uint32_t a)
{
    member_by_window<Dyadic, dyadic_row>(row, a);
}

// ---------------------------------------------------------------------------
// Immediate operations: #data,ea with the data before the EA's extensions.

struct ImmediateRow {
    uint8_t high_byte;
    bool reads_pc;  // CMPI only reads its destination: PC-relative is allowed
    SizedName mnemonic;
};

enum Immediate { ORI, ANDI, SUBI, ADDI, EORI, CMPI };

constexpr ImmediateRow ImmediateRows[] = {
    {0x00, false, sized_names("ORI.", " #$")},  {0x02, false, sized_names("ANDI.", " #$")},
    {0x04, false, sized_names("SUBI.", " #$")}, {0x06, false, sized_names("ADDI.", " #$")},
    {0x0A, false, sized_names("EORI.", " #$")}, {0x0C, true, sized_names("CMPI.", " #$")},
};

// The destination is a data address: never An or an immediate (for ORI,
// ANDI and EORI bits 5-0 = 3C are the CCR and SR forms), and PC-relative
// only for CMPI. Undefined modes are left to the operand formatter.
bool immediate_destination(const ImmediateRow& r, uint16_t w)
{
    unsigned mode = (w >> 3) & 7, reg = w & 7;
    if (mode == 1)
        return false;
    if (mode != 7)
        return true;
    return reg != 4 && (r.reads_pc || (reg != 2 && reg != 3));
}

[[gnu::always_inline]] inline void immediate_row(Immediate row, uint32_t a)
{
    const ImmediateRow& r = ImmediateRows[row];
    uint16_t w = code_word(0);
    unsigned size = (w >> 6) & 3;
    if ((w >> 8) != r.high_byte || size == 3 || !immediate_destination(r, w)) {
        reject(a);
        return;
    }
    // The data by the size field without a branch on it: a byte is the low
    // byte of its word, a word the high word of the long read.
    static constexpr uint8_t DataShift[4] = {16, 16, 0, 0};
    static constexpr uint32_t DataMask[4] = {0xFF, 0xFFFF, 0xFFFFFFFF, 0};
    uint32_t data = (code_long(2) >> DataShift[size]) & DataMask[size];
    begin_ea(a, int16_t(size), size == 2 ? 4 : 2, 0, 0, 0);
    put_text(r.mnemonic[size]);
    put_hex(data);
    put_char(',');
    format_ea(1);
    put_char('\n');
}
[[gnu::always_inline]] inline void immediate(Immediate row, uint32_t a)
{
    member_by_window<Immediate, immediate_row>(row, a);
}

// ---------------------------------------------------------------------------
// Address forms (mask F0C0): ea,An with the size from bit 8. Quick forms
// (mask F100, size not 3): #1-8,ea.

struct ValueRow {
    uint16_t value;
    SizedName mnemonic;
};

enum Address { ADDA, SUBA, CMPA };
constexpr ValueRow AddressRows[] = {
    {0xD0C0, sized_names("ADDA.")}, {0x90C0, sized_names("SUBA.")}, {0xB0C0, sized_names("CMPA.")}};

// The digit of the data is character 8 of each text ("ADDQ.B #0,").
enum Quick { ADDQ, SUBQ };
constexpr ValueRow QuickRows[] = {{0x5000, sized_names("ADDQ.", " #0,")},
                                  {0x5100, sized_names("SUBQ.", " #0,")}};

[[gnu::always_inline]] inline void address_form_row(Address row, uint32_t a)
{
    const ValueRow& r = AddressRows[row];
    uint16_t w = code_word(0);
    if ((w & 0xF0C0) != r.value) {
        reject(a);
        return;
    }
    bool is_long = w & 0x0100;
    begin_ea(a, is_long ? 2 : 1, 0, 0, 0, 0);
    put_text(r.mnemonic[is_long ? 2 : 1]);
    format_ea(1);
    put_text_digits(",A0\n", 2, (w >> 9) & 7);
}
[[gnu::always_inline]] inline void address_form(Address row, uint32_t a)
{
    member_by_window<Address, address_form_row>(row, a);
}

[[gnu::always_inline]] inline void quick_row(Quick row, uint32_t a)
{
    const ValueRow& r = QuickRows[row];
    uint16_t w = code_word(0);
    unsigned size = (w >> 6) & 3;
    if ((w & 0xF100) != r.value || size == 3) {
        reject(a);
        return;
    }
    begin_ea(a, int16_t(size), 0, 0, 0, 0);
    unsigned data = (w >> 9) & 7;
    put_text_digits(r.mnemonic[size], 8, data ? data : 8);
    format_ea(1);
    put_char('\n');
}
[[gnu::always_inline]] inline void quick(Quick row, uint32_t a)
{
    member_by_window<Quick, quick_row>(row, a);
}

// ---------------------------------------------------------------------------
// Two-register forms: Dy,Dx or -(Ay),-(Ax); CMPM (Ay)+,(Ax)+.

enum class PairKind : uint8_t { Sized, Byte, Memory };

struct PairRow {
    uint16_t mask, value;
    PairKind kind;
    Name mnemonic;
};

enum Pair { ABCD, SBCD, ADDX, SUBX, CMPM };

constexpr PairRow PairRows[] = {
    {0xF1F0, 0xC100, PairKind::Byte, "ABCD.B "},
    {0xF1F0, 0x8100, PairKind::Byte, "SBCD.B "},
    {0xF130, 0xD100, PairKind::Sized, "ADDX."},
    {0xF130, 0x9100, PairKind::Sized, "SUBX."},
    {0xF138, 0xB108, PairKind::Memory, "CMPM."},
};

void put_pair_operands(const PairRow& r, uint32_t a)
{
    uint16_t w = code_word(0);
    unsigned size = (w >> 6) & 3;
    unsigned ry = w & 7, rx = (w >> 9) & 7;
    put_fixed_words(1);
    put_text(r.mnemonic);
    if (r.kind != PairKind::Byte) {
        put_char(size_letter(size));
        put_char(' ');
    }
    if (r.kind == PairKind::Memory) {
        put_text("(A");
        put_dec(int16_t(ry));
        put_text(")+,(A");
        put_dec(int16_t(rx));
        put_text(")+");
    } else if (w & 8) {
        put_text("-(A");
        put_dec(int16_t(ry));
        put_text("),-(A");
        put_dec(int16_t(rx));
        put_char(')');
    } else {
        put_register('D', ry);
        put_char(',');
        put_register('D', rx);
    }
    put_char('\n');
    next_address = a + 2;
}

[[gnu::always_inline]] inline void pair(Pair row, uint32_t a)
{
    const PairRow& r = PairRows[row];
    uint16_t w = code_word(0);
    if ((w & r.mask) != r.value || (r.kind != PairKind::Byte && ((w >> 6) & 3) == 3)) {
        reject(a);
        return;
    }
    put_pair_operands(r, a);
}

// ---------------------------------------------------------------------------
// Long multiplies and divides: the register word e1 before the EA.

struct LongMulDivRow {
    uint16_t value;     // operation word, mode and register free
    uint16_t signed_bit;  // e1 AND 8BF8: 0000 unsigned, 0800 signed
    bool divide;
    Name mnemonic;       // 64-bit or single-register form
    Name long_mnemonic;  // DIVUL / DIVSL: 32-bit dividend, two registers
};

enum LongMulDiv { MULU_L, MULS_L, DIVU_L, DIVS_L };

constexpr LongMulDivRow LongMulDivRows[] = {
    {0x4C00, 0x0000, false, "MULU.L ", "MULU.L "},
    {0x4C00, 0x0800, false, "MULS.L ", "MULS.L "},
    {0x4C40, 0x0000, true, "DIVU.L ", "DIVUL.L "},
    {0x4C40, 0x0800, true, "DIVS.L ", "DIVSL.L "},
};

[[gnu::always_inline]] inline void long_muldiv(LongMulDiv row, uint32_t a)
{
    const LongMulDivRow& r = LongMulDivRows[row];
    uint16_t w = code_word(0), e1 = code_word(2);
    if ((w & 0xFFC0) != r.value || (e1 & 0x8BF8) != r.signed_bit) {
        reject(a);
        return;
    }
    begin_ea(a, 2, 0, 0, 2, 0);
    unsigned low = (e1 >> 12) & 7, high = e1 & 7;
    bool pair_form = e1 & 0x0400;
    if (r.divide) {
        // Dr:Dq, except for the 32-bit dividend with the remainder register
        // equal to the quotient register. The 64-bit dividend always shows
        // its pair, so that the two forms never print alike.
        bool wide = e1 & 0x0400;
        pair_form = wide || high != low;
        put_text(wide || !pair_form ? r.mnemonic : r.long_mnemonic);
    } else {
        put_text(r.mnemonic);
    }
    format_ea(1);
    put_text(",D");
    if (pair_form) {
        put_dec(int16_t(high));
        put_char(':');
    }
    put_dec(int16_t(low));
    put_char('\n');
}

}  // namespace

void match_or(uint32_t a) { dyadic(OR, a); }
void match_and(uint32_t a) { dyadic(AND, a); }
void match_add(uint32_t a) { dyadic(ADD, a); }
void match_sub(uint32_t a) { dyadic(SUB, a); }
void match_cmp(uint32_t a) { dyadic(CMP, a); }
void match_eor(uint32_t a) { dyadic(EOR, a); }
void match_ori(uint32_t a) { immediate(ORI, a); }
void match_andi(uint32_t a) { immediate(ANDI, a); }
void match_subi(uint32_t a) { immediate(SUBI, a); }
void match_addi(uint32_t a) { immediate(ADDI, a); }
void match_eori(uint32_t a) { immediate(EORI, a); }
void match_cmpi(uint32_t a) { immediate(CMPI, a); }
void match_adda(uint32_t a) { address_form(ADDA, a); }
void match_suba(uint32_t a) { address_form(SUBA, a); }
void match_cmpa(uint32_t a) { address_form(CMPA, a); }
void match_addq(uint32_t a) { quick(ADDQ, a); }
void match_subq(uint32_t a) { quick(SUBQ, a); }
void match_abcd(uint32_t a) { pair(ABCD, a); }
void match_sbcd(uint32_t a) { pair(SBCD, a); }
void match_addx(uint32_t a) { pair(ADDX, a); }
void match_subx(uint32_t a) { pair(SUBX, a); }
void match_cmpm(uint32_t a) { pair(CMPM, a); }
void match_mulu_l(uint32_t a) { long_muldiv(MULU_L, a); }
void match_muls_l(uint32_t a) { long_muldiv(MULS_L, a); }
void match_divu_l(uint32_t a) { long_muldiv(DIVU_L, a); }
void match_divs_l(uint32_t a) { long_muldiv(DIVS_L, a); }
