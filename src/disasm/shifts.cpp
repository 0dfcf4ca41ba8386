// Shifts and rotates, single-bit operations and bit fields.
#include "src/disasm/ea/ea.h"
#include "src/disasm/families.h"

namespace {

// ---------------------------------------------------------------------------
// Shifts and rotates. Bits 4-3 (register form) or 10-9 (memory form) select
// the kind.

struct ShiftRow {
    uint16_t register_value;  // mask F018, size not 3
    // Bits 7-6 are both set in this value, which is the size 3 that the register form turns down.
    // E0C0 AND F018 is E000, the AS register value, so without that size test a memory shift would
    // also match as a register shift.
    uint16_t memory_value;    // mask FEC0
    // By bit 8 (0 right, 1 left): the register form's mnemonic by the size
    // field, and the memory form's, each one copy.
    SizedName register_mnemonic[2];
    Name memory_mnemonic[2];
};

// The enumerators index ShiftRows, so the two must keep the same order. The same holds for Bit
// with BitRows and for Field with FieldRows.
enum Shift { AS, LS, ROX, RO };

// Joins the direction letter to the prefix at compile time: "AS" becomes "ASR." and "ASL.", each
// completed by size, and "ASR.W " and "ASL.W " for memory.
consteval ShiftRow shift_row(uint16_t register_value, uint16_t memory_value, const char* prefix)
{
    return {register_value,
            memory_value,
            {sized_names(joined(prefix, "R.").text), sized_names(joined(prefix, "L.").text)},
            {joined(prefix, "R.W "), joined(prefix, "L.W ")}};
}

constexpr ShiftRow ShiftRows[] = {
    shift_row(0xE000, 0xE0C0, "AS"),
    shift_row(0xE008, 0xE2C0, "LS"),
    shift_row(0xE010, 0xE4C0, "ROX"),
    shift_row(0xE018, 0xE6C0, "RO"),
};

// The count (a register, or 1-8 as immediate data), then the register
// shifted: one copy and two digits.
struct ShiftOperands {
    Name text;
    // Positions in text, counted from 0, of the two placeholder zeros: 2 and 5 in "#$0,D0", 1 and
    // 4 in "D0,D0". A change to the text has to move them too.
    uint8_t count_digit, register_digit;
};
// Indexed by bit 5 of the instruction word: 0 for an immediate count, 1 for a count register.
constexpr ShiftOperands ShiftCount[2] = {{"#$0,D0\n", 2, 5}, {"D0,D0\n", 1, 4}};

// Inline in each member, as are the other families' routines below, so that
// its row is a constant.
[[gnu::always_inline]] inline void shift_register_row(Shift row, uint32_t a)
{
    uint16_t w = code_word(0);
    unsigned size = (w >> 6) & 3;
    if ((w & 0xF018) != ShiftRows[row].register_value || size == 3) {
        reject(a);
        return;
    }
    unsigned count = (w >> 9) & 7;
    bool in_register = w & 0x0020;
    put_fixed_words(1);
    put_text(ShiftRows[row].register_mnemonic[(w >> 8) & 1][size]);
    const ShiftOperands& o = ShiftCount[in_register];
    // An immediate count field of 0 stands for 8, while in the register form 0 is simply D0. E148
    // therefore ends in "#$8,D0", and E168, with bit 5 set, in "D0,D0".
    put_text_digits(o.text, o.count_digit, in_register || count ? count : 8, o.register_digit,
                    w & 7);
    // This form is a single word without an effective address, so begin_ea is not called and the
    // next address is set here.
    next_address = a + 2;
}
[[gnu::always_inline]] inline void shift_register(Shift row, uint32_t a)
{
    member_by_window<Shift, shift_register_row>(row, a);
}

[[gnu::always_inline]] inline void shift_memory_row(Shift row, uint32_t a)
{
    uint16_t w = code_word(0);
    if ((w & 0xFEC0) != ShiftRows[row].memory_value) {
        reject(a);
        return;
    }
    // The size code is fixed because the memory form has no size field: both its mnemonics are
    // ".W".
    begin_ea(a, 1, 0, 0, 0, 0);
    put_text(ShiftRows[row].memory_mnemonic[(w >> 8) & 1]);
    format_ea(1);
    put_char('\n');
}
[[gnu::always_inline]] inline void shift_memory(Shift row, uint32_t a)
{
    member_by_window<Shift, shift_memory_row>(row, a);
}

// ---------------------------------------------------------------------------
// Single-bit operations: bit number as immediate data (".B #$n") or in a data
// register (".L Dn").

struct BitRow {
    uint16_t imm_value;       // mask FFC0; e1's high byte 0
    uint16_t register_value;  // mask F1C0; mode not 1
    const char* imm_text;
    const char* register_text;
};

enum Bit { BTST, BCHG, BCLR, BSET };

// Bits 7-6 select the operation in both forms, counting up from BTST to BSET. Bit 8 separates the
// forms: clear with an immediate bit number, set with a register.
constexpr BitRow BitRows[] = {
    {0x0800, 0x0100, "BTST.B #$", "BTST.L D"},
    {0x0840, 0x0140, "BCHG.B #$", "BCHG.L D"},
    {0x0880, 0x0180, "BCLR.B #$", "BCLR.L D"},
    {0x08C0, 0x01C0, "BSET.B #$", "BSET.L D"},
};

[[gnu::always_inline]] inline void bit_imm_row(Bit row, uint32_t a)
{
    uint16_t w = code_word(0), e1 = code_word(2);
    if ((w & 0xFFC0) != BitRows[row].imm_value || (e1 & 0xFF00) != 0) {
        reject(a);
        return;
    }
    begin_ea(a, 0, 2, 0, 0, 0);
    put_text(BitRows[row].imm_text);
    // The high byte of e1 was checked to be 0, so e1 is the whole bit number. It is printed as
    // stored, not reduced to the operand's width.
    put_hex_byte(e1);
    put_char(',');
    format_ea(1);
    put_char('\n');
}
[[gnu::always_inline]] inline void bit_imm(Bit row, uint32_t a)
{
    member_by_window<Bit, bit_imm_row>(row, a);
}

[[gnu::always_inline]] inline void bit_register_row(Bit row, uint32_t a)
{
    uint16_t w = code_word(0);
    // The mask leaves bits 11-9 free for the data register. Mode 1 is excluded because the 68000
    // family uses those words for MOVEP, such as 0108.
    if ((w & 0xF1C0) != BitRows[row].register_value || ((w >> 3) & 7) == 1) {
        reject(a);
        return;
    }
    begin_ea(a, 0, 0, 0, 0, 0);
    put_text(BitRows[row].register_text);
    put_dec(int16_t((w >> 9) & 7));
    put_char(',');
    format_ea(1);
    put_char('\n');
}
[[gnu::always_inline]] inline void bit_register(Bit row, uint32_t a)
{
    member_by_window<Bit, bit_register_row>(row, a);
}

// ---------------------------------------------------------------------------
// Bit fields: ea{offset:width}, with a data register before or after for some.

enum class FieldReg : uint8_t { None, After, Before };

struct FieldRow {
    uint16_t value;      // mask FFC0
    // Rows without a data register use F000, so bits 14-12 must be clear as well. The others use
    // 8000, which leaves those bits free to name the register.
    uint16_t e1_mask;    // e1 AND e1_mask must be 0
    FieldReg reg;
    Name mnemonic;
};

enum Field { BFTST, BFEXTU, BFCHG, BFEXTS, BFCLR, BFFFO, BFSET, BFINS };

// Bits 10-8 number the rows in enum order. Bit 11 is set and bits 7-6 are 3 in each value, so
// these words match neither the memory shifts nor the register shifts.
constexpr FieldRow FieldRows[] = {
    {0xE8C0, 0xF000, FieldReg::None, "BFTST "},
    {0xE9C0, 0x8000, FieldReg::After, "BFEXTU "},
    {0xEAC0, 0xF000, FieldReg::None, "BFCHG "},
    {0xEBC0, 0x8000, FieldReg::After, "BFEXTS "},
    {0xECC0, 0xF000, FieldReg::None, "BFCLR "},
    {0xEDC0, 0x8000, FieldReg::After, "BFFFO "},
    {0xEEC0, 0xF000, FieldReg::None, "BFSET "},
    {0xEFC0, 0x8000, FieldReg::Before, "BFINS "},
};

// Prints {offset:width}. Bits 11 and 5 tell whether offset and width are registers or numbers: e1
// = 0100 gives {4:32}, 08C2 gives {D3:2}. The caller has already rejected register forms with
// stray bits set.
void put_field(uint16_t e1)
{
    put_char('{');
    if (e1 & 0x0800)
        put_register('D', (e1 >> 6) & 7);
    else
        put_dec(int16_t((e1 >> 6) & 31));
    put_char(':');
    unsigned width = e1 & 31;
    if (e1 & 0x0020) {
        put_register('D', width & 7);
    } else {
        // A width field of 0 means 32, since five bits reach only 31. An offset of 0 is printed as
        // it is.
        put_dec(int16_t(width ? width : 32));
    }
    put_char('}');
}

[[gnu::always_inline]] inline void bit_field_row(Field row, uint32_t a)
{
    // Both words are tested before any text is put out. For example, e1 = 0A00 asks for a register
    // offset but has bit 9 set, so it is rejected.
    const FieldRow& r = FieldRows[row];
    uint16_t w = code_word(0), e1 = code_word(2);
    // A register offset (width) is named by bits 8-6 (2-0); bits 10-9 (4-3)
    // must then be clear.
    if ((w & 0xFFC0) != r.value || (e1 & r.e1_mask) != 0 || ((e1 & 0x0800) && (e1 & 0x0600)) ||
        ((e1 & 0x0020) && (e1 & 0x0018))) {
        reject(a);
        return;
    }
    begin_ea(a, 1, 0, 2, 0, 0);
    put_text(r.mnemonic);
    // For rows with FieldReg::None the mask has forced these bits to 0, and dn is not printed.
    unsigned dn = (e1 >> 12) & 7;
    // BFINS takes its register as the source, so it goes in front of the field. BFEXTU, BFEXTS and
    // BFFFO write theirs, so it follows the closing brace.
    if (r.reg == FieldReg::Before) {
        put_register('D', dn);
        put_char(',');
    }
    format_ea(1);
    put_field(e1);
    if (r.reg == FieldReg::After) {
        put_char(',');
        put_register('D', dn);
    }
    put_char('\n');
}
[[gnu::always_inline]] inline void bit_field(Field row, uint32_t a)
{
    member_by_window<Field, bit_field_row>(row, a);
}

}  // namespace

// Each entry point fixes one table row. The row's values decide both what is accepted and which
// mnemonic is printed, so the constant must agree with the function's name.
void match_as_register(uint32_t a) { shift_register(AS, a); }
void match_ls_register(uint32_t a) { shift_register(LS, a); }
void match_rox_register(uint32_t a) { shift_register(ROX, a); }
void match_ro_register(uint32_t a) { shift_register(RO, a); }
void match_as_memory(uint32_t a) { shift_memory(AS, a); }
void match_ls_memory(uint32_t a) { shift_memory(LS, a); }
void match_rox_memory(uint32_t a) { shift_memory(ROX, a); }
void match_ro_memory(uint32_t a) { shift_memory(RO, a); }
void match_btst_imm(uint32_t a) { bit_imm(BTST, a); }
void match_bchg_imm(uint32_t a) { bit_imm(BCHG, a); }
void match_bclr_imm(uint32_t a) { bit_imm(BCLR, a); }
void match_bset_imm(uint32_t a) { bit_imm(BSET, a); }
void match_btst_register(uint32_t a) { bit_register(BTST, a); }
void match_bchg_register(uint32_t a) { bit_register(BCHG, a); }
void match_bclr_register(uint32_t a) { bit_register(BCLR, a); }
void match_bset_register(uint32_t a) { bit_register(BSET, a); }
void match_bftst(uint32_t a) { bit_field(BFTST, a); }
void match_bfextu(uint32_t a) { bit_field(BFEXTU, a); }
void match_bfchg(uint32_t a) { bit_field(BFCHG, a); }
void match_bfexts(uint32_t a) { bit_field(BFEXTS, a); }
void match_bfclr(uint32_t a) { bit_field(BFCLR, a); }
void match_bfffo(uint32_t a) { bit_field(BFFFO, a); }
void match_bfset(uint32_t a) { bit_field(BFSET, a); }
void match_bfins(uint32_t a) { bit_field(BFINS, a); }
