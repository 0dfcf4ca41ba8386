// Operand texts of this disassembler (Motorola syntax) and of GNU objdump
// (MIT syntax) put into one canonical token form, so that the two can be
// compared operand by operand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OperandToken {
    enum Kind { Punct, Name, Number, Set, Real } kind;
    std::string text;              // Punct, Name, Set, Real
    std::vector<uint64_t> values;  // Number: every reading of the digits
    bool pc_target = false;        // Number: objdump's target of a PC-relative operand
    long double real = 0;          // Real, and a Number read as a real
};
using Operands = std::vector<OperandToken>;

// This disassembler's operand text (everything after the mnemonic).
Operands our_operands(const std::string& text);
// objdump's operand text; symbol annotations such as "<s12+0x4>" are left out.
Operands their_operands(const std::string& text);

// Whether the operands agree. Numbers agree when equal in 8, 16 or 32 bits
// (objdump writes signed decimal, this system unsigned hexadecimal); a
// PC-relative target of objdump agrees with a displacement of ours when it
// lies 2 to 14 bytes past the instruction's address plus the displacement;
// a real of objdump (six digits) agrees with ours to a relative 1e-5.
bool same_operands(const Operands& ours, const Operands& theirs, uint32_t address);

// Canonical text of the tokens, for messages.
std::string operands_text(const Operands& operands);
