#include "fpu_harness.h"

#include <cstdio>
#include <cstring>

#include "src/disasm/disasm.h"

std::vector<uint8_t> hex_bytes(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    std::string digits;
    for (char c : hex)
        if (c != ' ')
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

namespace {

Disassembly run(uint32_t address, const std::vector<uint8_t>& bytes)
{
    std::memset(CodeWindow, 0, sizeof CodeWindow);
    std::memcpy(CodeWindow, bytes.data(), bytes.size() < sizeof CodeWindow ? bytes.size() : sizeof CodeWindow);
    code_offset = 0;
    DisasmLine.length = 0;
    DisasmLine.text[0] = 0;
    uint32_t next = disassemble(address);
    return {std::string(DisasmLine.text, DisasmLine.length), next};
}

std::string word_field(const std::vector<uint16_t>& words)
{
    std::string s;
    char digits[8];
    for (uint16_t w : words) {
        std::snprintf(digits, sizeof digits, "%04X ", unsigned(w));
        s += digits;
    }
    for (size_t i = words.size(); i < 4; ++i)
        s += "     ";
    return s;
}

}  // namespace

Disassembly disassemble_words(uint32_t address, const std::vector<uint16_t>& words)
{
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(uint8_t(w >> 8));
        bytes.push_back(uint8_t(w));
    }
    return run(address, bytes);
}

Disassembly disassemble_hex(uint32_t address, const std::string& hex) { return run(address, hex_bytes(hex)); }

std::string first_line(uint32_t address, const std::vector<uint16_t>& words, const std::string& text)
{
    char column[16];
    std::snprintf(column, sizeof column, "%9X: ", unsigned(address));
    return column + word_field(words) + text;
}

std::string continuation(const std::vector<uint16_t>& words) { return "\n>          " + word_field(words); }
