// Column layout of the disassembly text and the output primitives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "disasm_helpers.h"

namespace {

std::string output_of(void (*f)())
{
    DisasmLine.length = 0;
    DisasmLine.text[0] = 0;
    f();
    return std::string(DisasmLine.text, DisasmLine.length);
}

TEST(Primitives, NumberFormats)
{
    load_words({0x0512, 0x0012});
    EXPECT_EQ(output_of([] { put_hex(0); }), "0");
    EXPECT_EQ(output_of([] { put_hex(0x0000FFFE); }), "FFFE");
    EXPECT_EQ(output_of([] { put_hex(0xFFFFFFFE); }), "FFFFFFFE");
    EXPECT_EQ(output_of([] { put_hex(0x10000000); }), "10000000");
    EXPECT_EQ(output_of([] { put_hex8(0); }), "05");
    EXPECT_EQ(output_of([] { put_hex16(2); }), "0012");
    EXPECT_EQ(output_of([] { put_dec(0); }), "0");
    EXPECT_EQ(output_of([] { put_dec(15); }), "15");
    EXPECT_EQ(output_of([] { put_dec(9999); }), "9999");
    EXPECT_EQ(output_of([] { put_text("AB"); put_char('c'); }), "ABc");
    EXPECT_EQ(DisasmLine.text[3], 0);
}

TEST(Primitives, BufferNeverOverflows)
{
    DisasmLine.length = 0;
    for (int i = 0; i < 3000; ++i)
        put_text("0123456789");
    EXPECT_EQ(DisasmLine.length, DISASM_LINE_CAPACITY - 1);
    EXPECT_EQ(DisasmLine.text[DISASM_LINE_CAPACITY - 1], 0);
    // Decoding that follows in this process starts on an empty line.
    DisasmLine.length = 0;
}

// A line with no room left for a whole instruction keeps its text, and the
// instruction's follows as far as it fits, by the dispatch table and by the
// chain alike.
TEST(Primitives, LineNearTheEndKeepsItsTextAndCutsTheInstruction)
{
    const std::vector<uint16_t> move = {0x25B1, 0x1931, 0x1111, 0x2222, 0x3920, 0x3333};
    const std::string alone = dis(0x1000, move);
    ASSERT_GT(alone.size(), 100u);
    const unsigned full = DISASM_LINE_CAPACITY - 1;
    for (uint32_t (*decode)(uint32_t) : {disassemble, disassemble_by_chain}) {
        for (unsigned start : {DISASM_LAST_START - 1, DISASM_LAST_START, DISASM_LAST_START + 1,
                               unsigned(full - alone.size()), full - 40, full - 1, full}) {
            SCOPED_TRACE(start);
            std::string before(start, 'x');
            for (unsigned i = 0; i < start; ++i)
                before[i] = char('a' + i % 26);
            std::memcpy(DisasmLine.text, before.data(), start);
            DisasmLine.text[start] = 0;
            DisasmLine.length = uint16_t(start);
            EXPECT_EQ(decode(0x1000), 0x100Cu);
            EXPECT_EQ(std::string(DisasmLine.text, DisasmLine.length), (before + alone).substr(0, full));
            EXPECT_EQ(DisasmLine.text[DisasmLine.length], 0);
        }
    }
    DisasmLine.length = 0;
}

TEST(Layout, AddressColumn)
{
    struct {
        uint32_t address;
        const char* text;
    } const cases[] = {
        {0x0, "        0: 4E75                RTS\n"},
        {0x12345678, " 12345678: 4E75                RTS\n"},
        {0xFFFF, "     FFFF: 4E75                RTS\n"},
        {0x1000, "     1000: 4E75                RTS\n"},
        {0xFFFFFFFE, " FFFFFFFE: 4E75                RTS\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dis(c.address, {0x4E75}), c.text);
}

// Addresses one after another, where the digits above the last two stay or
// change, and where the digit count changes: each column as printf writes it.
TEST(Layout, AddressColumnsInSequence)
{
    const uint32_t addresses[] = {0x100,      0x1FE,      0x200,      0xFF,       0x1FF,      0x10,
                                  0x1000,     0x10FE,     0x1100,     0xFFFE,     0x10000,    0x1,
                                  0x123400,   0x1234FE,   0x124300,   0xFFFFFF00, 0xFFFFFFFE, 0xFF00,
                                  0x100,      0x0,        0x12345678, 0x12345600, 0x12340078, 0x78};
    for (uint32_t a : addresses) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%9X: 4E75                RTS\n", unsigned(a));
        EXPECT_EQ(dis(a, {0x4E75}), expected) << std::hex << a;
    }
}

TEST(Layout, SpecExamplesCharacterByCharacter)
{
    EXPECT_EQ(dis(0x1000, {0x4E75}), "     1000: 4E75                RTS\n");
    EXPECT_EQ(dis(0x1000, {0x303C, 0x0012}), "     1000: 303C 0012           MOVE.W #$12,D0\n");
    EXPECT_EQ(dis(0x1000, {0xFFFF}), "     1000: FFFF\r");
    EXPECT_EQ(dis(0x1000, {0xA000}), "     1000: A000\r");
    EXPECT_EQ(dis(0x1000, {0x4E72, 0x2700}), "     1000: 4E72 2700           STOP #$2700\n");
    EXPECT_EQ(dis(0x1000, {0x4808, 0xFFFF, 0x8000}),
              "     1000: 4808 FFFF 8000      LINK.L A0,#FFFF8000\n");
    EXPECT_EQ(dis(0x1000, {0x60FF, 0x8000, 0x0000}),
              "     1000: 60FF 8000 0000      BRA $80001002\n");
}

// An instruction that ends at the top of the address space is not a raw word.
TEST(Layout, InstructionEndingAtAddressZero)
{
    uint32_t next = 1;
    EXPECT_EQ(dis(0xFFFFFFFE, {0x4E71}, &next), " FFFFFFFE: 4E71                NOP\n");
    EXPECT_EQ(next, 0u);
}

TEST(Layout, FourWordsNoFillerFiveWordsOneLine)
{
    EXPECT_EQ(dis(0x1000, {0x0CB0, 0x0000, 0x0001, 0x1012}),
              "     1000: 0CB0 0000 0001 1012 CMPI.L #$1,($12,A0,D1.W)\n");
    uint32_t next;
    EXPECT_EQ(dis(0x1000, {0x06B9, 0x1234, 0x5678, 0x0000, 0x1000}, &next),
              "     1000: 06B9 1234 5678 0000 ADDI.L #$12345678,$1000\n");
    EXPECT_EQ(next, 0x100Au);
}

TEST(Layout, MoveContinuationRows)
{
    uint32_t next;
    // Ten bytes: row 1 is the marker, one word and 15 spaces, then MOVE's 6.
    EXPECT_EQ(dis(0x1000, {0x23FC, 0x1234, 0x5678, 0x0000, 0x1000}, &next),
              "     1000: 23FC 1234 5678 0000 MOVE.L #$12345678,$1000\n"
              ">          1000" + std::string(1 + 15 + 6, ' ') + "\n");
    EXPECT_EQ(next, 0x100Au);
    EXPECT_EQ(dis(0x1000, {0x25B1, 0x1931, 0x1111, 0x2222, 0x3920, 0x3333}, &next),
              "     1000: 25B1 1931 1111 2222 MOVE.L ([$11112222,A1,D1.L]),($3333,A2,D3.L)\n"
              ">          3920 3333" + std::string(1 + 10 + 6, ' ') + "\n");
    EXPECT_EQ(next, 0x100Cu);
    EXPECT_EQ(dis(0x1000, {0x21BC, 0x1111, 0x2222, 0x0133, 0x3333, 0x3333, 0x4444, 0x4444}, &next),
              "     1000: 21BC 1111 2222 0133 MOVE.L #$11112222,([$33333333,A0,D0.W],$44444444)\n"
              ">          3333 3333 4444 4444" + std::string(1 + 6, ' ') + "\n");
    EXPECT_EQ(next, 0x1010u);
    EXPECT_EQ(dis(0x1000, {0x23B0, 0x0133, 0x1111, 0x1111, 0x2222, 0x2222, 0x0133, 0x3333,
                           0x3333, 0x4444, 0x4444},
                  &next),
              "     1000: 23B0 0133 1111 1111 MOVE.L ([$11111111,A0,D0.W],$22222222)\n"
              ">          2222 2222 0133 3333       ,([$33333333,A1,D0.W],$44444444)\n"
              ">          3333 4444 4444" + std::string(1 + 5, ' ') + "\n");
    EXPECT_EQ(next, 0x1016u);
}

// A reading past the end of the window gives zero bytes, never a stray read.
TEST(Layout, BytesPastTheWindowReadAsZero)
{
    load_words({});
    CodeWindow[CODE_WINDOW_SIZE - 2] = 0x2F;
    CodeWindow[CODE_WINDOW_SIZE - 1] = 0x3C;
    code_offset = CODE_WINDOW_SIZE - 2;
    uint32_t next;
    EXPECT_EQ(disassemble_text(0x1000, &next),
              "     1000: 2F3C 0000 0000      MOVE.L #$0,-(A7)\n");
    EXPECT_EQ(next, 0x1006u);
    code_offset = CODE_WINDOW_SIZE + 100;
    EXPECT_EQ(disassemble_text(0x1000, &next), "     1000: 0000 0000           ORI.B #$0,D0\n");
}

}  // namespace
