// Effective-address decoder: measurement, word rows and operand text.
#include "src/disasm/ea/ea.h"

#include <cstring>

#include "src/disasm/fpu/real_format.h"

EaOperand EaOperands[2];

namespace {

// A word's hex digits without leading zeros, the first lowest in memory and
// zeros after them, as put_hex writes them, with their count: two loads
// from the table of byte pairs, fewer steps than spreading the nibbles.
inline uint32_t word_hex_digits(uint32_t word, unsigned& count)
{
    count = (35 - unsigned(__builtin_clz(word | 1))) / 4;
    uint16_t high, low;
    std::memcpy(&high, HexPairs.pair[(word >> 8) & 0xFF], 2);
    std::memcpy(&low, HexPairs.pair[word & 0xFF], 2);
    if constexpr (std::endian::native == std::endian::little)
        return (high | uint32_t(low) << 16) >> (8 * (4 - count));
    else
        return (uint32_t(high) << 16 | low) << (8 * (4 - count));
}

// Decodes an index extension word at instruction byte offset x; returns the
// bytes of base and outer displacement that follow it. Inline, so that the
// measurement calls nothing and keeps its values in registers it need not save.
[[gnu::always_inline]] inline int16_t measure_index(EaOperand& o, unsigned x)
{
    uint16_t ext = code_word(x);
    o.ext_word = ext;
    o.index_is_a = uint8_t(ext >> 15);
    o.index_reg = uint8_t((ext >> 12) & 7);
    o.index_long = uint8_t((ext >> 11) & 1);
    o.scale = uint8_t((ext >> 9) & 3);
    o.full = uint8_t((ext >> 8) & 1);
    if (!o.full) {
        o.disp8 = uint8_t(ext);
        return 0;
    }
    o.base_suppress = uint8_t((ext >> 7) & 1);
    o.index_suppress = uint8_t((ext >> 6) & 1);
    o.bd_size = uint8_t((ext >> 4) & 3);
    o.iis = uint8_t(ext & 7);
    o.base_disp = o.outer_disp = 0;
    unsigned at = x + 2;
    if (o.bd_size == 2) {
        o.base_disp = code_word(at);
        at += 2;
    } else if (o.bd_size == 3) {
        o.base_disp = code_long(at);
        at += 4;
    }
    if (o.iis == 2 || o.iis == 6) {
        o.outer_disp = code_word(at);
        at += 2;
    } else if (o.iis == 3 || o.iis == 7) {
        o.outer_disp = code_long(at);
        at += 4;
    }
    return int16_t(at - (x + 2));
}

// Bytes of immediate data by imm_size_code.
constexpr int16_t ImmediateBytes[8] = {2, 2, 4, 2, 4, 12, 12, 8};

// Measures one operand at instruction byte offset x into exp/opr.
[[gnu::always_inline]] inline void measure_operand(EaOperand& o, int mode, int reg, unsigned x,
                                                   bool first, int16_t& exp, int16_t& opr)
{
    exp = opr = 0;
    if (unsigned(mode) < 5)  // registers and register indirect: no extension
        return;
    // (d16,An) first: in compiled code about one instruction in four has one.
    if (mode == 5) {
        exp = 2;
        o.disp16 = code_word(x);
        return;
    }
    if (mode == 6) {
        exp = 2;
        opr = measure_index(o, x);
        return;
    }
    if (mode != 7)
        return;
    switch (reg) {
    case 0:  // also as disp16, so that format_ea takes the digits of every such form from there
        exp = 2;
        o.abs_addr = o.disp16 = code_word(x);
        return;
    case 1:
        exp = 4;
        o.abs_addr = code_long(x);
        return;
    case 2:
        if (first) {
            exp = 2;
            o.disp16 = code_word(x);
        }
        return;
    case 3:
        if (first) {
            exp = 2;
            opr = measure_index(o, x);
        }
        return;
    case 4:
        if (first) {
            int code = DecodeState.imm_size_code;
            if (code < 0 || code > 7)
                return;
            exp = ImmediateBytes[code];
            // A byte operand is the low byte of its word.
            if (code == 2)
                o.imm_value = code_long(x);
            else if (code <= 3)
                o.imm_value = code == 0 ? code_byte(x + 1) : code_word(x);
        }
        return;
    default:
        return;
    }
}

void put_words_of_row(unsigned size, int16_t row)
{
    unsigned words = size / 2;
    unsigned start = 4 * unsigned(row);
    if (row > 0 && size > 8)
        put_text("\n>          ");
    unsigned n = words > start ? words - start : 0;
    put_word_row(start, n < 4 ? n : 4);
}

}  // namespace

namespace {

// Sets size, rows and next_address and appends row `row` of the words;
// FIRST_ROW: row 0, which needs no continuation marker and starts at word 0.
template <bool FIRST_ROW>
inline void finish_measure(uint32_t address, int16_t row, unsigned size)
{
    DecodeFields& d = DecodeState;
    d.size = int16_t(size);
    d.rows = int16_t((size + 7) / 8);
    next_address = address + size;
    if (FIRST_ROW)
        put_word_row(0, size < 8 ? size / 2 : 4);
    else
        put_words_of_row(size, row);
}

// Operands with extension words: out of line, so that an instruction whose
// operands are registers saves no registers for them.
template <bool FIRST_ROW>
[[gnu::noinline]] void analyse_extensions(uint32_t address, int16_t row, unsigned e1)
{
    DecodeFields& d = DecodeState;
    measure_operand(EaOperands[0], d.ea_mode, d.ea_reg, e1, true, d.sexp, d.sopr);
    d.dexp = d.dopr = 0;
    if (d.ea2_mode != 99)
        measure_operand(EaOperands[1], d.ea2_mode, d.ea2_reg, e1 + unsigned(d.sexp + d.sopr),
                        false, d.dexp, d.dopr);
    finish_measure<FIRST_ROW>(address, row, e1 + unsigned(d.sexp + d.sopr + d.dexp + d.dopr));
}

template <bool FIRST_ROW>
inline void analyse(uint32_t address, int16_t row, unsigned first_extension, uint16_t w)
{
    DecodeFields& d = DecodeState;
    // Each operand's fields are set by the measurement of its mode, and
    // format_ea reads no others.
    d.ea_mode = int16_t((w >> 3) & 7);
    d.ea_reg = int16_t(w & 7);
    // MOVE's destination (ea2_mode 0-7; 99: none) may also take extensions.
    if ((w & 0x38) >= 5 * 8 || unsigned(d.ea2_mode - 5) < 3) {
        analyse_extensions<FIRST_ROW>(address, row, first_extension);
        return;
    }
    d.sexp = d.sopr = d.dexp = d.dopr = 0;
    finish_measure<FIRST_ROW>(address, row, first_extension);
}

}  // namespace

uint32_t analyse_ea(uint32_t address, int16_t row)
{
    const DecodeFields& d = DecodeState;
    analyse<false>(address, row, unsigned(d.op + d.imm + d.bitf + d.div + d.argc), code_word(0));
    return next_address;
}

// The row's words are the last thing done, a jump with nothing to come back to.
void analyse_first_row(uint32_t address, unsigned first_extension, uint16_t word)
{
    analyse<true>(address, 0, first_extension, word);
}

namespace {

// An index register's size and scale by bit 11 and bits 10-9 of its
// extension word. Names: one fixed-size copy, not a loop over the characters.
constexpr Name IndexSuffix[2][4] = {{".W", ".W*2", ".W*4", ".W*8"},
                                    {".L", ".L*2", ".L*4", ".L*8"}};

}  // namespace

void put_index_suffix(int16_t index_long, int16_t scale)
{
    put_text(IndexSuffix[index_long & 1][scale & 3]);
}

namespace {

void put_index(const EaOperand& o)
{
    put_register(o.index_is_a ? 'A' : 'D', o.index_reg);
    put_index_suffix(o.index_long, o.scale);
}

void put_base(int mode, int reg)
{
    if (mode == 6)
        put_register('A', unsigned(reg));
    else
        put_text("PC");
}

// Full-format extension word, in Motorola syntax: pieces in order, separated
// by commas, with the memory-indirect part in brackets. A suppressed index
// with an outer displacement is written without brackets, as this system
// always has.
void put_full_format(const EaOperand& o, int mode, int reg)
{
    bool reserved = (o.ext_word & 0x0008) || o.bd_size == 0 || o.iis == 4 ||
                    (o.index_suppress && o.iis >= 5);
    if (reserved) {
        no_operand_text();
        return;
    }
    bool has_base = !o.base_suppress;
    bool has_index = !o.index_suppress;
    // With base and index suppressed a null base displacement is written as
    // $0, the address it stands for.
    bool has_bd = o.bd_size >= 2 || (!has_base && !has_index);
    bool has_od = (o.iis & 3) >= 2;
    bool indirect = o.iis != 0;
    bool post = o.iis >= 5;
    bool brackets = indirect && !(o.index_suppress && has_od);
    put_char('(');
    if (brackets)
        put_char('[');
    bool any = false;
    if (has_bd) {
        put_char('$');
        put_hex(o.base_disp);
        any = true;
    }
    if (has_base) {
        if (any)
            put_char(',');
        put_base(mode, reg);
        any = true;
    }
    if (has_index && !post) {
        if (any)
            put_char(',');
        put_index(o);
    }
    if (brackets)
        put_char(']');
    if (has_index && post) {
        put_char(',');
        put_index(o);
    }
    if (has_od) {
        put_text(",$");
        put_hex(o.outer_disp);
    }
    put_char(')');
}

void put_indexed(const EaOperand& o, int mode, int reg)
{
    if (o.full) {
        put_full_format(o, mode, reg);
        return;
    }
    // The brief format, ($d8,An,Xn.SIZE*SCALE), the commonest: its pieces from
    // tables, the line's length read and written once.
    static constexpr char Base[9][5] = {",A0,", ",A1,", ",A2,", ",A3,", ",A4,",
                                        ",A5,", ",A6,", ",A7,", ",PC,"};
    char* out = DisasmLine.text + DisasmLine.length;
    std::memcpy(out, "($", 2);
    out += 2;
    unsigned count;
    uint32_t digits = word_hex_digits(o.disp8, count);
    std::memcpy(out, &digits, 4);
    out += count;
    std::memcpy(out, Base[mode == 6 ? reg & 7 : 8], 4);
    out[4] = o.index_is_a ? 'A' : 'D';
    out[5] = char('0' + (o.index_reg & 7));
    out += 6;
    const Name& suffix = IndexSuffix[o.index_long & 1][o.scale & 3];
    std::memcpy(out, suffix.text, 8);
    out += suffix.length;
    out[0] = ')';
    out[1] = 0;
    DisasmLine.length = uint16_t(out + 1 - DisasmLine.text);
}

void put_immediate(const EaOperand& o)
{
    switch (DecodeState.imm_size_code) {
    case 0:
    case 1:
    case 2:
    case 3:
        put_text("#$");
        put_hex(o.imm_value);
        return;
    case 4:
        format_single();
        return;
    case 5:
        format_extended();
        return;
    case 6:
        format_packed();
        return;
    case 7:
        format_double();
        return;
    default:
        no_operand_text();  // an instruction that takes no immediate operand
        return;
    }
}

}  // namespace

// The texts of modes 0-4 (Dn, An, (An), (An)+, -(An)) by mode and register,
// each padded with zeros to 8 bytes so that one store writes it and its NUL.
struct RegisterModeTexts {
    char text[5][8][8];
    uint8_t length[5];
    constexpr RegisterModeTexts() : text(), length{2, 2, 4, 5, 5}
    {
        const char* forms[5] = {"D?", "A?", "(A?)", "(A?)+", "-(A?)"};
        for (int m = 0; m < 5; ++m)
            for (int r = 0; r < 8; ++r)
                for (int i = 0; forms[m][i]; ++i)
                    text[m][r][i] = forms[m][i] == '?' ? char('0' + r) : forms[m][i];
    }
};
constexpr RegisterModeTexts RegisterModes;

namespace {

// The operands of modes 5, 7.0 and 7.2: a prefix, the hex digits of the
// word that is the displacement or address (disp16), and a suffix, by slot
// 8 * mode + register - 40 (24: no operand). Each piece is written with one
// store (the suffix's zeros bring the NUL), and the line's length read and
// written once. 32 bytes apart, so that a form's place is one shift.
struct alignas(32) OperandForm {
    char prefix[8] = {};
    char suffix[8] = {};
    uint8_t prefix_length = 0;
    uint8_t suffix_length = 0;
    uint8_t other = 1;  // absolute long, indexed, immediate or undefined: put_other_operand
};

struct OperandFormTable {
    OperandForm form[25];
    static constexpr void set(OperandForm& f, const char* prefix, const char* suffix)
    {
        for (; prefix[f.prefix_length]; ++f.prefix_length)
            f.prefix[f.prefix_length] = prefix[f.prefix_length];
        for (; suffix[f.suffix_length]; ++f.suffix_length)
            f.suffix[f.suffix_length] = suffix[f.suffix_length];
        f.other = 0;
    }
    constexpr OperandFormTable() : form()
    {
        const char* Relative[8] = {",A0)", ",A1)", ",A2)", ",A3)", ",A4)", ",A5)", ",A6)", ",A7)"};
        for (int r = 0; r < 8; ++r)
            set(form[r], "($", Relative[r]);
        set(form[16], "$", "");
        set(form[18], "($", ",PC)");
    }
};
constexpr OperandFormTable OperandForms;

// Absolute long, indexed, immediate and undefined operands.
[[gnu::noinline]] void put_other_operand(const EaOperand& o, int mode, int reg, bool second)
{
    if (second && !(mode == 7 && reg == 4))
        put_char(',');
    if (mode == 6 || (mode == 7 && reg == 3)) {
        put_indexed(o, mode, reg);
    } else if (mode == 7 && reg == 1) {
        put_char('$');
        put_hex(o.abs_addr);
    } else if (mode == 7 && reg == 4 && !second) {
        put_immediate(o);
    } else if (mode == 7) {
        no_operand_text();  // modes 7.5-7.7 are undefined, MOVE takes no immediate destination
    }
}

}  // namespace

namespace {

// One operand's text; SECOND: MOVE's destination, after a comma, which is
// written with the operand's first store.
template <bool SECOND>
[[gnu::always_inline]] inline void format_operand(const EaOperand& o, int mode, int reg)
{
    if (unsigned(mode) < 5) {
        // The commonest operands: no branch on the mode.
        unsigned at = DisasmLine.length;
        char* out = DisasmLine.text + at;
        if (SECOND)
            *out++ = ',';
        std::memcpy(out, RegisterModes.text[mode][reg & 7], 8);  // and the NUL
        out += RegisterModes.length[mode];
        DisasmLine.length = uint16_t(out - DisasmLine.text);
        return;
    }
    unsigned slot = unsigned(mode) < 8 ? 8 * unsigned(mode) + unsigned(reg & 7) - 40 : 24;
    const OperandForm& f = OperandForms.form[slot];
    if (f.other) {
        put_other_operand(o, mode, reg, SECOND);
        return;
    }
    unsigned at = DisasmLine.length;
    if (SECOND)
        DisasmLine.text[at++] = ',';
    std::memcpy(DisasmLine.text + at, f.prefix, 8);
    at += f.prefix_length;
    unsigned count;
    uint32_t digits = word_hex_digits(o.disp16, count);
    std::memcpy(DisasmLine.text + at, &digits, 4);
    at += count;
    std::memcpy(DisasmLine.text + at, f.suffix, 8);
    DisasmLine.length = uint16_t(at + f.suffix_length);
}

}  // namespace

void format_first_operand()
{
    format_operand<false>(EaOperands[0], DecodeState.ea_mode, DecodeState.ea_reg);
}

void format_move_destination()
{
    format_operand<true>(EaOperands[1], DecodeState.ea2_mode, DecodeState.ea2_reg);
}

