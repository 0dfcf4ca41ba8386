// Effective-address decoder: measures an instruction, prints its words in
// rows of four, and formats 68020 effective-address operands.
#pragma once

#include <cstdint>

#include "src/disasm/disasm.h"

// One decoded effective-address operand. Displacements are kept unsigned, as
// stored (a word is zero-extended, never sign-extended).
struct EaOperand {
    uint16_t ext_word;
    uint8_t index_is_a;
    uint8_t index_reg;
    uint8_t index_long;
    uint8_t scale;
    uint8_t full;
    uint8_t disp8;
    uint8_t base_suppress;
    uint8_t index_suppress;
    uint8_t bd_size;
    uint8_t iis;
    uint32_t base_disp;
    uint32_t outer_disp;
    uint32_t disp16;
    uint32_t abs_addr;
    uint32_t imm_value;
};
// [0]: the operation word's effective address; [1]: MOVE's destination.
extern EaOperand EaOperands[2];

// Measures the instruction at code_offset from the counts in DecodeState,
// fills EaOperands, appends row `row` of the instruction's words (with the
// continuation marker and filler spaces), sets next_address and returns it.
uint32_t analyse_ea(uint32_t address, int16_t row);
// analyse_ea(address, 0) without its result (next_address holds it), where
// the caller knows the bytes before the first extension (op + imm + bitf +
// div + argc) and the operation word (code_word(0)) without reading them back.
void analyse_first_row(uint32_t address, unsigned first_extension, uint16_t word);

// Appends operand `which` (1: the first word's EA, 2: MOVE's destination,
// preceded by ",") as text. Called after analyse_ea with row 0.
// Its two operands by name, so that a constant `which` costs no test.
void format_first_operand();
void format_move_destination();
inline void format_ea(int16_t which)
{
    if (which == 2)
        format_move_destination();
    else
        format_first_operand();
}

// Appends an index register's size and scale: ".W", ".L*4", ...
void put_index_suffix(int16_t index_long, int16_t scale);
