// The documented real immediates and floating-point examples through the
// dis68 program, as a user runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "real_cases.h"

namespace {

const std::string Dis68 = DBG68_BINARY_DIR "/dis68";

// Runs dis68 -a ADDRESS -x WORDS... and returns its standard output.
std::string run_dis68(uint32_t address, const std::vector<uint16_t>& words)
{
    char number[16];
    std::snprintf(number, sizeof number, "%X", unsigned(address));
    std::string command = Dis68 + " -a " + number + " -x";
    for (uint16_t w : words) {
        std::snprintf(number, sizeof number, " %04X", unsigned(w));
        command += number;
    }
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

TEST(Dis68Fpu, DocumentedRealImmediatesOneAfterAnother)
{
    ASSERT_EQ(access(Dis68.c_str(), X_OK), 0) << Dis68 << " is not built";
    uint32_t address = 0x1000;
    std::vector<uint16_t> words;
    std::string expected;
    for (const RealCase& c : DocumentedCases) {
        FmoveImmediate f = fmove_immediate(address, c);
        words.insert(words.end(), f.words.begin(), f.words.end());
        expected += f.expected;
        address += uint32_t(2 * f.words.size());
    }
    EXPECT_EQ(run_dis68(0x1000, words), expected);
}

TEST(Dis68Fpu, ConditionalAndControlWordsInSequence)
{
    ASSERT_EQ(access(Dis68.c_str(), X_OK), 0) << Dis68 << " is not built";
    std::vector<uint16_t> words = {0xF280, 0x0000, 0xF27C, 0x0001, 0xF281, 0xFFFA, 0xF200, 0x0480, 0x4E75};
    std::string expected = line(0x1000, {0xF280, 0x0000}, "FNOP") + line(0x1004, {0xF27C, 0x0001}, "FTRAPEQ") +
                           line(0x1008, {0xF281, 0xFFFA}, "FBEQ.W $1004") +
                           line(0x100C, {0xF200, 0x0480}, "FMOVE.X FP1,FP1") + line(0x1010, {0x4E75}, "RTS");
    EXPECT_EQ(run_dis68(0x1000, words), expected);
}

}  // namespace
