// Decimal text of the floating-point immediates of the MC68881 instructions.
#pragma once

#include <cstddef>
#include <cstdint>

// Each appends the decimal value of the current instruction's immediate
// operand (the bytes after the F-line word and the command word) to
// DisasmLine. The text always begins with "#".
void format_single();
void format_double();
void format_extended();
// Packed decimal: the 17 stored digits and the 3-digit exponent as they stand.
void format_packed();

enum class RealFormat { Single, Double, Extended };

// The same text for the given operand bytes (4, 8 or 12 of them, big-endian
// as on the target), written NUL-terminated into `out`. Returns the length.
constexpr size_t REAL_TEXT_CAPACITY = 64;
size_t real_text(RealFormat format, const uint8_t* bytes, char (&out)[REAL_TEXT_CAPACITY]);
