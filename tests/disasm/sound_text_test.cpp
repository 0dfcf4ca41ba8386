// Words whose text must say what the bytes mean: valid instructions that
// once showed raw, two encodings that once printed alike, operands that are
// not in the bytes, and texts without their operand. Whole texts, exactly.
#include <gtest/gtest.h>

#include "disasm_helpers.h"

namespace {

struct Case {
    uint32_t address;
    std::vector<uint16_t> words;
    const char* text;  // the whole text of the instruction
    int length;
};

const Case Cases[] = {
    // Valid instructions that were shown as words.
    {0x1000, {0x50F8, 0x1234}, "     1000: 50F8 1234           ST.B $1234\n", 4},
    {0x1000, {0x51F9, 0x0001, 0x2345}, "     1000: 51F9 0001 2345      SF.B $12345\n", 6},
    {0x1000, {0x57F8, 0xFFFE}, "     1000: 57F8 FFFE           SEQ.B $FFFE\n", 4},
    {0x1000, {0xF280, 0x0010}, "     1000: F280 0010           FBF.W $1012\n", 4},
    {0x1000, {0xF2C0, 0x0000, 0x0010}, "     1000: F2C0 0000 0010      FBF.L $1012\n", 6},
    {0x1000, {0xF280, 0x0000}, "     1000: F280 0000           FNOP\n", 4},
    // A 64-bit dividend always shows its register pair.
    {0x1000, {0x4C50, 0x3403}, "     1000: 4C50 3403           DIVU.L (A0),D3:3\n", 4},
    {0x1000, {0x4C50, 0x3003}, "     1000: 4C50 3003           DIVU.L (A0),D3\n", 4},
    {0x1000, {0x4C50, 0x3C03}, "     1000: 4C50 3C03           DIVS.L (A0),D3:3\n", 4},
    {0x1000, {0x4C50, 0x3803}, "     1000: 4C50 3803           DIVS.L (A0),D3\n", 4},
    // Bit-field registers: bits 8-6 and 2-0; bits 10-9 and 4-3 then clear.
    {0x1000, {0xE9C0, 0x1EA3}, "     1000: E9C0\r", 2},
    {0x1000, {0xE8C0, 0x0038}, "     1000: E8C0\r", 2},
    {0x1000, {0xE9C0, 0x1883}, "     1000: E9C0 1883           BFEXTU D0{D2:3},D1\n", 4},
    {0x1000, {0xE8C0, 0x07E7}, "     1000: E8C0 07E7           BFTST D0{31:D7}\n", 4},
    // FSINCOS: <ea>,FPc:FPs with the cosine register in bits 2-0.
    {0x1000, {0xF210, 0x4831}, "     1000: F210 4831           FSINCOS.X (A0),FP1:FP0\n", 4},
    {0x1000, {0xF200, 0x0C31}, "     1000: F200 0C31           FSINCOS.X FP3,FP1:FP0\n", 4},
    {0x1000, {0xF200, 0x0030}, "     1000: F200 0030           FSINCOS.X FP0,FP0:FP0\n", 4},
    {0x1000, {0xF200, 0x1DB5}, "     1000: F200 1DB5           FSINCOS.X FP7,FP5:FP3\n", 4},
    // MOVE to an immediate or PC-relative destination is no instruction.
    {0x1000, {0x19FC, 0x0012}, "     1000: 19FC\r", 2},
    {0x1000, {0x15C0}, "     1000: 15C0\r", 2},
    {0x1000, {0x17C0, 0x0010}, "     1000: 17C0\r", 2},
    {0x1000, {0x13C0, 0x0001, 0x2345}, "     1000: 13C0 0001 2345      MOVE.B D0,$12345\n", 6},
    // The immediate family writes a data address: no An, no immediate, and
    // PC-relative for CMPI only.
    {0x1000, {0x0448, 0xFFFF}, "     1000: 0448\r", 2},
    {0x1000, {0x0088, 0x0000, 0x0001}, "     1000: 0088\r", 2},
    {0x1000, {0x0248, 0x00FF}, "     1000: 0248\r", 2},
    {0x1000, {0x0648, 0x0001}, "     1000: 0648\r", 2},
    {0x1000, {0x0A48, 0x0001}, "     1000: 0A48\r", 2},
    {0x1000, {0x0C48, 0xFFFF}, "     1000: 0C48\r", 2},
    {0x1000, {0x0A3A, 0x0001, 0x0002}, "     1000: 0A3A\r", 2},
    {0x1000, {0x047A, 0x0001, 0x0002}, "     1000: 047A\r", 2},
    {0x1000, {0x003B, 0x0001, 0x0002}, "     1000: 003B\r", 2},
    {0x1000, {0x063C, 0x0001}, "     1000: 063C\r", 2},
    {0x1000, {0x0C7C, 0x0001, 0x0002}, "     1000: 0C7C\r", 2},
    {0x1000, {0x00BC, 0x0000, 0x0001}, "     1000: 00BC\r", 2},
    {0x1000, {0x0C7A, 0x0001, 0x0002}, "     1000: 0C7A 0001 0002      CMPI.W #$1,($2,PC)\n", 6},
    {0x1000, {0x0C3B, 0x0001, 0x0002}, "     1000: 0C3B 0001 0002      CMPI.B #$1,($2,PC,D0.W)\n", 6},
    {0x1000, {0x0CBA, 0x0000, 0x0001, 0x0002}, "     1000: 0CBA 0000 0001 0002 CMPI.L #$1,($2,PC)\n", 8},
    {0x1000, {0x0250, 0x00FF}, "     1000: 0250 00FF           ANDI.W #$FF,(A0)\n", 4},
    {0x1000, {0x0A3C, 0x0001}, "     1000: 0A3C 0001           EORI.B #$01,CCR\n", 4},
    // A byte immediate is the low byte of its word.
    {0x1000, {0x103C, 0x1234}, "     1000: 103C 1234           MOVE.B #$34,D0\n", 4},
    {0x1000, {0xD03C, 0x0133}, "     1000: D03C 0133           ADD.B #$33,D0\n", 4},
    {0x1000, {0xF23C, 0x5822, 0x1234}, "     1000: F23C 5822 1234      FADD.B #$34,FP0\n", 6},
    // A register-to-register FPU operation has no effective-address words.
    {0x1000, {0xF228, 0x0022, 0x1234}, "     1000: F228 0022           FADD.X FP0\n", 4},
    {0x1000, {0xF23C, 0x0C31, 0x1234}, "     1000: F23C 0C31           FSINCOS.X FP3,FP1:FP0\n", 4},
    // No instruction text without its operand.
    {0x1000, {0x4EB0, 0x0100}, "     1000: 4EB0\r", 2},
    {0x1000, {0x4EBD}, "     1000: 4EBD\r", 2},
    {0x1000, {0x4E7B, 0x0003}, "     1000: 4E7B\r", 2},
    {0x1000, {0x2030, 0x0100}, "     1000: 2030\r", 2},
    {0x1000, {0x21BC, 0x0000, 0x0001, 0x0100}, "     1000: 21BC\r", 2},
    {0x1000, {0xF2A0, 0x0010}, "     1000: F2A0\r", 2},
    {0x1000, {0xF27C, 0x0020}, "     1000: F27C\r", 2},
    {0x1000, {0xF23C, 0xE000}, "     1000: F23C\r", 2},
    {0x1000, {0xF33C}, "     1000: F33C\r", 2},
    // The defined predicates that had no name.
    {0x1000, {0xF28F, 0x0010}, "     1000: F28F 0010           FBT.W $1012\n", 4},
    {0x1000, {0xF240, 0x0010}, "     1000: F240 0010           FSSF.B D0\n", 4},
    {0x1000, {0xF248, 0x0011, 0x0010}, "     1000: F248 0011 0010      FDBSEQ D0,$1014\n", 6},
    {0x1000, {0xF27C, 0x001E}, "     1000: F27C 001E           FTRAPSNE\n", 4},
    {0x1000, {0xF27C, 0x001F}, "     1000: F27C 001F           FTRAPST\n", 4},
    {0x1000, {0xF27A, 0x0000, 0x0000}, "     1000: F27A 0000 0000      FTRAPF.W #$0000\n", 6},
    // A packed-decimal immediate prints the value it encodes.
    {0x1000, {0xF23C, 0x4C00, 0x0003, 0x0001, 0x5000, 0, 0, 0},
     "     1000: F23C 4C00 0003 0001 FMOVE.P #1.5000000000000000e3,FP0\n"
     ">          5000 0000 0000 0000       \n",
     16},
    {0x1000, {0xF23C, 0x4C22, 0xC012, 0x0003, 0x1415, 0x9265, 0x3589, 0x7932},
     "     1000: F23C 4C22 C012 0003 FADD.P #-3.1415926535897932e-12,FP0\n"
     ">          1415 9265 3589 7932       \n",
     16},
    {0x1000, {0xF23C, 0x4C00, 0x7FFF, 0, 0, 0, 0, 0},
     "     1000: F23C 4C00 7FFF 0000 FMOVE.P #INF,FP0\n"
     ">          0000 0000 0000 0000       \n",
     16},
};

TEST(SoundText, TableOfCases)
{
    for (const Case& c : Cases) {
        uint32_t next = 0;
        EXPECT_EQ(dis(c.address, c.words, &next), c.text);
        EXPECT_EQ(next, c.address + uint32_t(c.length)) << c.text;
    }
}

// The text of an instruction that was taken: its first line's mnemonic and
// operand part never ends in a blank, a comma or a dot, and has no empty
// operand between commas. MOVEM with an empty register list is the only
// instruction whose operand text may start or end with a comma.
bool sound_first_line(const std::string& text)
{
    if (text.back() == '\r')
        return true;
    std::string l = text.substr(0, text.find('\n'));
    if (l.size() <= 31)
        return false;
    std::string part = l.substr(31);
    char last = part.back();
    if (last == ' ' || last == '.' || part.find(",,") != std::string::npos)
        return false;
    if (part.rfind("MOVEM", 0) == 0)
        return true;
    size_t space = part.find(' ');
    return last != ',' && (space == std::string::npos || part[space + 1] != ',');
}

TEST(SoundText, NoAcceptedTextLacksItsOperand)
{
    const std::vector<uint16_t> extensions[] = {
        {0x0000, 0x0000, 0x0000, 0x0000, 0x0000},
        {0x0100, 0x1234, 0x5678, 0x9ABC, 0xDEF0},  // full format, bd_size 0: reserved
        {0x0128, 0x1111, 0x2222, 0x3333, 0x4444},  // full format, bit 3: reserved
        {0x01C0, 0x1111, 0x2222, 0x3333, 0x4444},  // full format, nothing but suppressions
        {0x0805, 0x0020, 0x0000, 0x0000, 0x0000},  // no control register; predicate 32
    };
    int bad = 0;
    for (const auto& e : extensions)
        for (uint32_t w = 0; w < 0x10000; ++w) {
            std::vector<uint16_t> words = {uint16_t(w)};
            words.insert(words.end(), e.begin(), e.end());
            std::string text = dis(0x1000, words);
            if (!sound_first_line(text) && ++bad <= 20)
                ADD_FAILURE() << text;
        }
    EXPECT_EQ(bad, 0);
}

}  // namespace
