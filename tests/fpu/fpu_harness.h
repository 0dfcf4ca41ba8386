// Runs the disassembler over words placed at the start of the code window,
// and builds the expected text of the standard line layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Disassembly {
    std::string text;
    uint32_t next;
};

// Disassembles the instruction at `address`, whose words open the window.
Disassembly disassemble_words(uint32_t address, const std::vector<uint16_t>& words);

// Same, with the instruction's bytes given as a hex string of any length.
Disassembly disassemble_hex(uint32_t address, const std::string& hex);

// The first line of an instruction: address column, up to four words with
// their filler spaces, then `text` (no line feed added).
std::string first_line(uint32_t address, const std::vector<uint16_t>& words, const std::string& text);

// A continuation row: the marker and up to four words with their filler.
std::string continuation(const std::vector<uint16_t>& words);

// Big-endian bytes of a hex string ("3F800000" -> 3F 80 00 00).
std::vector<uint8_t> hex_bytes(const std::string& hex);
