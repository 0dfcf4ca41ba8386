// Shared helpers of the disassembler tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "src/disasm/disasm.h"

// Puts the words at the start of an otherwise zero code window.
inline void load_words(const std::vector<uint16_t>& words)
{
    std::memset(CodeWindow, 0, sizeof CodeWindow);
    for (size_t i = 0; i < words.size() && 2 * i + 1 < sizeof CodeWindow; ++i) {
        CodeWindow[2 * i] = uint8_t(words[i] >> 8);
        CodeWindow[2 * i + 1] = uint8_t(words[i]);
    }
    code_offset = 0;
}

// Disassembles the instruction at the start of the window.
inline std::string disassemble_text(uint32_t address, uint32_t* next = nullptr)
{
    DisasmLine.length = 0;
    DisasmLine.text[0] = 0;
    uint32_t n = disassemble(address);
    if (next)
        *next = n;
    return std::string(DisasmLine.text, DisasmLine.length);
}

inline std::string dis(uint32_t address, const std::vector<uint16_t>& words,
                       uint32_t* next = nullptr)
{
    load_words(words);
    return disassemble_text(address, next);
}

// The expected first line of an instruction: address column, up to four
// words with their filler, the mnemonic text and a line feed.
inline std::string line(uint32_t address, const std::vector<uint16_t>& words,
                        const std::string& text)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%9X: ", address);
    std::string s = buf;
    for (size_t i = 0; i < 4; ++i) {
        if (i < words.size()) {
            std::snprintf(buf, sizeof buf, "%04X ", words[i]);
            s += buf;
        } else {
            s += "     ";
        }
    }
    return s + text + "\n";
}

// Counts the instruction words the text shows (columns 11-30 of every line).
inline int shown_words(const std::string& text, std::vector<uint16_t>* words = nullptr)
{
    int count = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\n\r", start);
        if (end == std::string::npos)
            end = text.size();
        std::string l = text.substr(start, end - start);
        for (size_t col = 11; col + 4 <= l.size() && col < 31; col += 5) {
            bool hex = true;
            for (size_t k = col; k < col + 4; ++k)
                hex = hex && std::strchr("0123456789ABCDEF", l[k]) != nullptr;
            if (!hex)
                break;
            if (words)
                words->push_back(uint16_t(std::stoul(l.substr(col, 4), nullptr, 16)));
            ++count;
        }
        start = end + 1;
    }
    return count;
}
