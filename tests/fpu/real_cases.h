// The documented real immediates, shared by the formatter's tests and the
// dis68 tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fpu_harness.h"

struct RealCase {
    const char* bytes;  // 8, 16 or 24 hex digits
    const char* text;
};

inline const RealCase DocumentedCases[] = {
    {"3F800000", "#1.000000"},
    {"BF800000", "#-1.000000"},
    {"3F000000", "#.5000000"},
    {"BF400000", "#-.7500000"},
    {"4640E6B6", "#12345.68"},
    {"4B18967F", "#1.000000e7"},
    {"501502F9", "#1.000000e10"},
    {"312BCC77", "#2.500000e-9"},
    {"3FF0000000000000", "#1.000000000000000"},
    {"C05EDD2F1A9FBE77", "#-123.4560000000000"},
    {"3FB999999999999A", "#.1000000000000000"},
    {"4341C37937E08000", "#1.000000000000000e16"},
    {"3C670EF54646D497", "#1.000000000000000e-17"},
    {"3FFF00008000000000000000", "#1.000000000000000"},
    {"BFFF00008000000000000000", "#-1.000000000000000"},
    {"40000000C90FDAA221688800", "#3.141592653589790"},
    {"40410000AD78EBC5AC620000", "#1.000000000000000e20"},
};

// FMOVE.S, .D or .X of the case's bytes as an immediate to FP0, and the
// lines it shows at `address`.
struct FmoveImmediate {
    std::vector<uint16_t> words;
    std::string expected;
};

inline FmoveImmediate fmove_immediate(uint32_t address, const RealCase& c)
{
    std::vector<uint8_t> operand = hex_bytes(c.bytes);
    uint16_t command = operand.size() == 4 ? 0x4400 : operand.size() == 8 ? 0x5400 : 0x4800;
    const char* letter = operand.size() == 4 ? "S" : operand.size() == 8 ? "D" : "X";
    FmoveImmediate f;
    f.words = {0xF23C, command};
    for (size_t i = 0; i + 1 < operand.size(); i += 2)
        f.words.push_back(uint16_t(operand[i] << 8 | operand[i + 1]));
    std::string text = std::string("FMOVE.") + letter + " " + c.text + ",FP0";
    std::vector<uint16_t> row0(f.words.begin(), f.words.begin() + 4);
    f.expected = first_line(address, row0, text);
    if (f.words.size() > 4)
        f.expected += continuation(std::vector<uint16_t>(f.words.begin() + 4, f.words.end())) + "      ";
    f.expected += "\n";
    return f;
}
