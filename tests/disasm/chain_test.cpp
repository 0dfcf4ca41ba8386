// Every operation word with fixed sets of extension words: at most one
// recognizer takes it, a rejecting recognizer changes nothing, the dispatch
// table gives the chain's result, and the length matches the words shown.
#include <gtest/gtest.h>

#include <algorithm>

#include "disasm_helpers.h"

namespace {

struct ExtensionSet {
    const char* name;
    uint16_t words[11];
};

const ExtensionSet ExtensionSets[] = {
    {"zeros", {0}},
    {"ones", {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
    {"mixed", {0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x0F0F, 0x3C3C, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555}},
    {"full_format", {0x0133, 0x0172, 0x0126, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x8888}},
    {"control", {0x0800, 0x0000, 0x0801, 0x0010, 0x0001, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000}},
    // Every extension word a full-format index with A7.L*8 and long base and
    // outer displacements of 8 digits: the longest operands there are.
    {"longest", {0xFF33, 0xFF33, 0xFF33, 0xFF33, 0xFF33, 0xFF33, 0xFF33, 0xFF33, 0xFF33, 0xFF33, 0xFF33}},
};

class ChainTest : public ::testing::TestWithParam<ExtensionSet> {};

void reset_state()
{
    DisasmLine.length = 0;
    DisasmLine.text[0] = 0;
    DecodeState = DecodeFields{};
    DecodeState.op = 2;
    DecodeState.ea_mode = DecodeState.ea_reg = DecodeState.ea2_mode = DecodeState.ea2_reg = 99;
}

void check_layout(const std::string& text, uint32_t address, uint32_t next, bool raw, uint16_t w)
{
    SCOPED_TRACE(text);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), raw ? '\r' : '\n');
    // The room `disassemble` leaves for one instruction holds every one.
    EXPECT_LE(text.size(), size_t(DISASM_INSTRUCTION_TEXT_MAX));
    std::vector<uint16_t> shown;
    int words = shown_words(text, &shown);
    // Beyond four words only recognizers with continuation rows show them all.
    bool one_line = text.find('\n') == text.size() - 1 || raw;
    if (one_line && words == 4)
        EXPECT_GE(next, address + 8u);
    else
        EXPECT_EQ(next, address + 2u * uint32_t(words));
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], code_word(unsigned(2 * i)));
    EXPECT_EQ(text.find('\0'), std::string::npos);
    // ">" only as the first character of a continuation line.
    for (size_t p = text.find('>'); p != std::string::npos; p = text.find('>', p + 1))
        EXPECT_TRUE(p > 0 && text[p - 1] == '\n') << std::hex << w;
    // One line per started row of four words, every continuation row complete
    // in its columns; the operand text has no blanks.
    size_t first_end = text.find_first_of("\n\r");
    std::string first = text.substr(0, first_end);
    if (!raw) {
        ASSERT_GE(first.size(), 32u);
        std::string mnemonic_and_operands = first.substr(31);
        size_t space = mnemonic_and_operands.find(' ');
        if (space != std::string::npos) {
            EXPECT_EQ(mnemonic_and_operands.find(' ', space + 1), std::string::npos) << first;
        }
        int lines = 0;
        for (char c : text)
            lines += c == '\n';
        int rows = (words + 3) / 4;
        if (words > 4) {
            EXPECT_TRUE(lines == 1 || lines == rows) << first;
        }
    }
}

TEST_P(ChainTest, EveryOperationWord)
{
    const ExtensionSet& set = GetParam();
    const uint32_t address = 0x12340;
    int accepted_words = 0;
    for (uint32_t w = 0; w < 0x10000; ++w) {
        std::vector<uint16_t> words = {uint16_t(w)};
        words.insert(words.end(), std::begin(set.words), std::end(set.words));
        load_words(words);
        int takers = 0;
        for (int i = 0; i < CHAIN_LENGTH; ++i) {
            const ChainEntry& e = RecognizerChain[i];
            reset_state();
            DecodeFields before = DecodeState;
            next_address = 0xDEADBEEF;
            e.matcher(address);
            if (next_address == address) {
                ASSERT_EQ(DisasmLine.length, 0) << e.name << " " << std::hex << w;
                ASSERT_EQ(std::memcmp(&before, &DecodeState, sizeof before), 0)
                    << e.name << " " << std::hex << w;
                continue;
            }
            ++takers;
            ASSERT_NE(next_address, 0xDEADBEEFu) << e.name << " " << std::hex << w;
            ASSERT_EQ(w & e.mask, e.value) << e.name << " " << std::hex << w;
            ASSERT_EQ(words[1] & e.e1_mask, e.e1_value) << e.name << " " << std::hex << w;
        }
        ASSERT_LE(takers, 1) << std::hex << w;
        accepted_words += takers;

        uint32_t by_chain_next;
        DisasmLine.length = 0;
        by_chain_next = disassemble_by_chain(address);
        std::string by_chain(DisasmLine.text, DisasmLine.length);
        uint32_t next;
        std::string text = disassemble_text(address, &next);
        ASSERT_EQ(text, by_chain) << std::hex << w;
        ASSERT_EQ(next, by_chain_next) << std::hex << w;
        // A taker whose bytes name no operand leaves the word raw.
        check_layout(text, address, next, takers == 0 || NoOperandText, uint16_t(w));
        if (HasFailure())
            return;
    }
    EXPECT_GT(accepted_words, 40000);
}

INSTANTIATE_TEST_SUITE_P(Sets, ChainTest, ::testing::ValuesIn(ExtensionSets),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Words that more than one family could claim produce exactly one line.
TEST(Chain, SharedAreasHaveOneOwner)
{
    const std::vector<uint16_t> words = {0x4800, 0x4900, 0x06C0, 0x06D0, 0x0CFC,
                                         0x0EC0, 0x91C0, 0xD1C0};
    for (uint16_t w : words) {
        std::string text = dis(0x1000, {w, 0x0000, 0x0000});
        int lines = 0;
        for (char c : text)
            lines += c == '\n' || c == '\r';
        EXPECT_EQ(lines, 1) << std::hex << w << " " << text;
    }
}

TEST(Chain, DispatchTableFitsItsPool)
{
    EXPECT_LE(dispatch_candidate_total(), 65536 * 8);
}

// Consecutive calls walk a stream of instructions without overlap.
TEST(Chain, ConsecutiveInstructions)
{
    load_words({0x4E56, 0xFFF8, 0x2F3C, 0x1234, 0x5678, 0xFFFF, 0x4E75});
    const char* want[] = {
        "     1000: 4E56 FFF8           LINK.W A6,#FFF8\n",
        "     1004: 2F3C 1234 5678      MOVE.L #$12345678,-(A7)\n",
        "     100A: FFFF\r",
        "     100C: 4E75                RTS\n",
    };
    uint32_t address = 0x1000;
    for (const char* w : want) {
        code_offset = uint16_t(address - 0x1000);
        uint32_t next;
        EXPECT_EQ(disassemble_text(address, &next), w);
        address = next;
    }
    EXPECT_EQ(address, 0x100Eu);
}

// A listing's run is the instructions one by one, a raw word's line ended
// by a newline; it stops at the first instruction from `stop` on, or where
// the line has no room for another, and says where it stopped.
TEST(Chain, ListingRun)
{
    // Random words, so that every family and raw words come up; the window
    // is full, so the last instructions read up to its end.
    std::vector<uint16_t> words(CODE_WINDOW_SIZE / 2);
    uint32_t x = 12345;
    for (uint16_t& w : words) {
        x = x * 1103515245u + 12345u;
        w = uint16_t(x >> 12);
    }
    load_words(words);
    const uint32_t start = 0xFF0000;
    std::string one_by_one;
    std::vector<uint32_t> ends;  // offset after each instruction
    int raw = 0;
    for (uint32_t address = start; address - start < unsigned(CODE_WINDOW_SIZE);) {
        code_offset = uint16_t(address - start);
        std::string text = disassemble_text(address, &address);
        if (text.back() == '\r') {
            text.back() = '\n';
            ++raw;
        }
        one_by_one += text;
        ends.push_back(address - start);
    }
    ASSERT_GT(raw, 0);
    // The whole window, and runs cut by their stop in the middle of it.
    for (unsigned stop : {unsigned(CODE_WINDOW_SIZE), ends[0], ends[0] + 1, ends[ends.size() / 2] - 1}) {
        SCOPED_TRACE(stop);
        DisasmLine.length = 0;
        DisasmLine.text[0] = 0;
        code_offset = 0;
        NoOperandText = true;  // left by a recognizer asked on its own
        const uint32_t next = disassemble_listing(start, stop);
        const auto end = std::find_if(ends.begin(), ends.end(), [&](uint32_t e) { return e >= stop; });
        ASSERT_NE(end, ends.end());
        EXPECT_EQ(code_offset, *end);
        EXPECT_EQ(next, start + *end);
        const std::string text(DisasmLine.text, DisasmLine.length);
        EXPECT_EQ(text, one_by_one.substr(0, text.size()));
        EXPECT_EQ(size_t(std::count(text.begin(), text.end(), '\n')), size_t(end - ends.begin() + 1));
    }
    // A line beyond its last start takes no instruction; one at it takes
    // one more, and then has none of the room left.
    for (unsigned length : {DISASM_LAST_START + 1, DISASM_LAST_START}) {
        std::memset(DisasmLine.text, 'x', length);
        DisasmLine.length = uint16_t(length);
        DisasmLine.text[length] = 0;
        code_offset = 0;
        const uint32_t next = disassemble_listing(start, CODE_WINDOW_SIZE);
        const unsigned taken = length > DISASM_LAST_START ? 0 : ends[0];
        EXPECT_EQ(code_offset, taken);
        EXPECT_EQ(next, start + taken);
        EXPECT_EQ(std::string(DisasmLine.text + length, DisasmLine.length - length),
                  one_by_one.substr(0, taken ? one_by_one.find('\n') + 1 : 0));
    }
}

}  // namespace
