#include "fpu_harness.h"

#include <cstdio>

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

std::string continuation(const std::vector<uint16_t>& words)
{
    std::string s = "\n>          ";
    char digits[8];
    for (size_t i = 0; i < 4; ++i) {
        if (i < words.size()) {
            std::snprintf(digits, sizeof digits, "%04X ", unsigned(words[i]));
            s += digits;
        } else {
            s += "     ";
        }
    }
    return s;
}
