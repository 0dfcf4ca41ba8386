// MOVE, MOVEA and MOVEM.
#include <array>
#include <utility>

#include "src/disasm/ea/ea.h"
#include "src/disasm/families.h"

namespace {

// The mnemonics by the immediate's size code MOVE gives begin_ea (0 byte,
// 2 long, 3 word), each with its size letter and the space: one copy.
constexpr TableName MoveName[4] = {{"MOVE.B "}, {"MOVE.? "}, {"MOVE.L "}, {"MOVE.W "}};
constexpr TableName MoveaName[4] = {{"MOVEA.? "}, {"MOVEA.B "}, {"MOVEA.L "}, {"MOVEA.W "}};

}  // namespace

namespace {

// A MOVE of more than one row of words: its destination goes after the
// first row's text if it has two rows, after the second row's words if more.
[[gnu::noinline]] void put_move_rows(uint32_t a, int16_t rows)
{
    if (rows == 2)
        format_ea(2);
    for (int16_t r = 1; r < rows; ++r) {
        analyse_ea(a, r);
        if (r == 1) {
            put_text("      ");
            if (rows > 2)
                format_ea(2);
        }
    }
    put_char('\n');
}

}  // namespace

namespace {

[[gnu::always_inline]] inline void move(uint32_t a)
{
    uint16_t w = code_word(0);
    unsigned size = (w >> 12) & 3;
    unsigned destination_mode = (w >> 6) & 7;
    // Mode 1 is MOVEA; a PC-relative, immediate or undefined destination
    // (mode 7, registers 2-7) is no instruction.
    if ((w & 0xC000) != 0 || size == 0 || destination_mode == 1 ||
        (destination_mode == 7 && ((w >> 9) & 7) > 1)) {
        reject(a);
        return;
    }
    DecodeFields& d = DecodeState;
    d.ea2_mode = int16_t((w >> 6) & 7);
    d.ea2_reg = int16_t((w >> 9) & 7);
    // A byte immediate is the low byte of its word: the standard byte code.
    begin_ea(a, int16_t(size == 1 ? 0 : size), 0, 0, 0, 0);
    // The name by the size code read back, so that only the address is
    // kept across the call.
    put_text(MoveName[d.imm_size_code & 3].name);
    format_ea(1);
    // One row of words, the most: the rest out of line keeps this path's
    // registers few.
    int16_t rows = d.rows;
    if (rows > 1) {
        put_move_rows(a, rows);
        return;
    }
    format_ea(2);
    put_char('\n');
}

[[gnu::always_inline]] inline void movea(uint32_t a)
{
    uint16_t w = code_word(0);
    unsigned size = (w >> 12) & 3;
    if ((w & 0xC1C0) != 0x0040 || size == 0) {
        reject(a);
        return;
    }
    begin_ea(a, int16_t(size), 0, 0, 0, 0);
    put_text(MoveaName[size].name);
    format_ea(1);
    put_text_digits(",A0\n", 2, (w >> 9) & 7);
}

[[gnu::always_inline]] inline void movement(bool is_movea, uint32_t a)
{
    if (is_movea)
        movea(a);
    else
        move(a);
}

}  // namespace

void match_move(uint32_t a) { member_by_window<bool, movement>(false, a); }
void match_movea(uint32_t a) { member_by_window<bool, movement>(true, a); }

namespace {

// The digits of a group of eight mask bits, a digit per set bit from bit 7
// down: entry bits is bit b as register b, entry 256 + bits as register 7 - b.
// One copy instead of a branch per bit, which the processor cannot foresee.
consteval Name register_group_digits(unsigned entry)
{
    char text[9] = {};
    int n = 0;
    for (int b = 7; b >= 0; --b)
        if (entry & (1u << b))
            text[n++] = char('0' + (entry & 256 ? 7 - b : b));
    return Name(text);
}
template <size_t... ENTRY>
consteval std::array<Name, sizeof...(ENTRY)> register_group_table(std::index_sequence<ENTRY...>)
{
    return {register_group_digits(ENTRY)...};
}
constexpr std::array<Name, 512> RegisterGroupDigits =
    register_group_table(std::make_index_sequence<512>());

// One group of eight mask bits: the letter, then a digit per set bit.
void put_register_group(char letter, unsigned bits, bool ascending)
{
    put_char(letter);
    put_text(RegisterGroupDigits[(ascending ? 256 : 0) + (bits & 0xFF)]);
}

void put_register_list(uint16_t mask, bool predecrement)
{
    unsigned high = mask >> 8, low = mask & 0xFF;
    // Predecrement: bits 15-8 are D0-D7, bits 7-0 A0-A7; else A7-A0, D7-D0.
    char first = predecrement ? 'D' : 'A';
    char second = predecrement ? 'A' : 'D';
    if (high)
        put_register_group(first, high, predecrement);
    if (high && low)
        put_char('/');
    if (low)
        put_register_group(second, low, predecrement);
}

}  // namespace

void match_movem(uint32_t a)
{
    uint16_t w = code_word(0);
    unsigned mode = (w >> 3) & 7;
    if ((w & 0xFB80) != 0x4880 || mode == 0) {
        reject(a);
        return;
    }
    bool is_long = w & 0x0040;
    begin_ea(a, is_long ? 2 : 1, 0, 0, 0, 2);
    put_text(is_long ? "MOVEM.L " : "MOVEM.W ");
    uint16_t mask = code_word(2);
    if (w & 0x0400) {
        format_ea(1);
        put_char(',');
        put_register_list(mask, false);
    } else {
        put_register_list(mask, mode == 4);
        put_char(',');
        format_ea(1);
    }
    put_char('\n');
}
