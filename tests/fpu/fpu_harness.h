// Helpers of the floating-point tests, beside the disassembler tests' own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/disasm/disasm_helpers.h"

struct Disassembly {
    std::string text;
    uint32_t next;
};

inline Disassembly disassemble_words(uint32_t address, const std::vector<uint16_t>& words)
{
    Disassembly d;
    d.text = dis(address, words, &d.next);
    return d;
}

// The first line of an instruction without its line feed, for instructions
// that go on with a continuation row.
inline std::string first_line(uint32_t address, const std::vector<uint16_t>& words, const std::string& text)
{
    std::string s = line(address, words, text);
    s.pop_back();
    return s;
}

// A continuation row: the marker and up to four words with their filler.
std::string continuation(const std::vector<uint16_t>& words);

// Big-endian bytes of a hex string ("3F800000" -> 3F 80 00 00).
std::vector<uint8_t> hex_bytes(const std::string& hex);
