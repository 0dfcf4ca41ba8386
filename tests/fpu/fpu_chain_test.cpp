// Over F-line first words of every kind and every command word: at most one
// recognizer of the chain takes the words, a recognizer that does not take
// them leaves the text alone, and the words shown add up to the length.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/disasm/disasm_helpers.h"

namespace {

void reset_decode_state()
{
    DecodeState.op = 2;
    DecodeState.imm = DecodeState.bitf = DecodeState.div = DecodeState.argc = 0;
    DecodeState.ea_mode = DecodeState.ea_reg = DecodeState.ea2_mode = DecodeState.ea2_reg = 99;
}

// The words at the start of the window; the rest of it stays as
// load_words left it (zeros), so the millions of cases clear nothing.
void place(uint16_t first, uint16_t command, const uint16_t (&tail)[6])
{
    const uint16_t words[8] = {first, command, tail[0], tail[1], tail[2], tail[3], tail[4], tail[5]};
    for (int i = 0; i < 8; ++i) {
        CodeWindow[2 * i] = uint8_t(words[i] >> 8);
        CodeWindow[2 * i + 1] = uint8_t(words[i]);
    }
}

const uint16_t FirstWords[] = {
    0xF200, 0xF208, 0xF210, 0xF218, 0xF220, 0xF228, 0xF230, 0xF238, 0xF239, 0xF23A, 0xF23B,
    0xF23C, 0xF23D, 0xF240, 0xF248, 0xF24F, 0xF250, 0xF278, 0xF279, 0xF27A, 0xF27B, 0xF27C,
    0xF27D, 0xF280, 0xF281, 0xF29F, 0xF2A0, 0xF2C0, 0xF2C1, 0xF2FF, 0xF300, 0xF310, 0xF33C,
    0xF340, 0xF37F, 0xF380, 0xF3FF,
};

// Extension words after the command word: zeros, and a full-format index word
// with long base and outer displacements.
const uint16_t Tails[][6] = {
    {0, 0, 0, 0, 0, 0},
    {0x0133, 0x1111, 0x2222, 0x3333, 0x4444, 0xFFFF},
};

TEST(FpuChain, DisjointAndLengthsMatchTheWordsShown)
{
    const uint32_t address = 0x4000;
    load_words({});
    int failures = 0;
    for (uint16_t first : FirstWords)
        for (const auto& tail : Tails)
            for (uint32_t command = 0; command < 0x10000; ++command) {
                place(first, uint16_t(command), tail);
                int accepted = 0;
                for (const ChainEntry& e : RecognizerChain) {
                    if ((first & e.mask) != e.value)
                        continue;
                    DisasmLine.length = 0;
                    DisasmLine.text[0] = 0;
                    reset_decode_state();
                    e.matcher(address);
                    if (next_address == address) {
                        if (DisasmLine.length != 0 && failures++ < 10)
                            ADD_FAILURE() << e.name << " wrote text without taking " << std::hex << first
                                          << " " << command;
                        continue;
                    }
                    ++accepted;
                    if ((command & e.e1_mask) != e.e1_value && failures++ < 10)
                        ADD_FAILURE() << e.name << " took " << std::hex << first << " " << command
                                      << " outside its command-word filter";
                    // The address column is the caller's; the words start after it.
                    std::string text = std::string(11, ' ') + std::string(DisasmLine.text, DisasmLine.length);
                    // FTST shows its first row only, whatever its length.
                    unsigned length = next_address - address;
                    unsigned shown = 2u * unsigned(shown_words(text));
                    if (std::string(e.name) == "match_ftst" && length > 8)
                        length = 8;
                    if ((length != shown || text.back() != '\n' ||
                         text.size() > size_t(DISASM_INSTRUCTION_TEXT_MAX)) &&
                        failures++ < 10)
                        ADD_FAILURE() << e.name << ": " << text << " length " << next_address - address;
                }
                if (accepted > 1 && failures++ < 10)
                    ADD_FAILURE() << std::hex << first << " " << command << " taken " << accepted << " times";
            }
    EXPECT_EQ(failures, 0);
}

// The recognizer sets name their instructions alike: a word taken by one of
// them decodes the same through the dispatch table and through the chain.
TEST(FpuChain, DispatchAgreesWithTheChain)
{
    const uint16_t tail[6] = {0x3FFF, 0, 0x8000, 0, 0, 0};
    load_words({});
    for (uint16_t first : FirstWords)
        for (uint32_t command = 0; command < 0x10000; command += 7) {
            place(first, uint16_t(command), tail);
            std::string by_table = disassemble_text(0x1000);
            uint32_t a = next_address;
            DisasmLine.length = 0;
            uint32_t b = disassemble_by_chain(0x1000);
            ASSERT_EQ(a, b);
            ASSERT_EQ(by_table, std::string(DisasmLine.text, DisasmLine.length));
        }
}

}  // namespace
