// Effective-address measurement and its records, called as a recognizer does.
#include <gtest/gtest.h>

#include "disasm_helpers.h"
#include "src/disasm/ea/ea.h"

namespace {

struct Measure {
    std::vector<uint16_t> words;
    int16_t op, imm, imm_size_code;
    int16_t ea2_mode, ea2_reg;
    int16_t size, sexp, sopr, dexp, dopr, rows;
};

const Measure Measures[] = {
    // Immediate data by size code: 0, 1, 3 two bytes; 2, 4 four; 7 eight; 5, 6 twelve.
    {{0x4A3C}, 2, 0, 0, 99, 99, 4, 2, 0, 0, 0, 1},
    {{0x4A7C}, 2, 0, 1, 99, 99, 4, 2, 0, 0, 0, 1},
    {{0x4A7C}, 2, 0, 3, 99, 99, 4, 2, 0, 0, 0, 1},
    {{0x4ABC}, 2, 0, 2, 99, 99, 6, 4, 0, 0, 0, 1},
    {{0xF23C}, 4, 0, 4, 99, 99, 8, 4, 0, 0, 0, 1},
    {{0xF23C}, 4, 0, 7, 99, 99, 12, 8, 0, 0, 0, 2},
    {{0xF23C}, 4, 0, 5, 99, 99, 16, 12, 0, 0, 0, 2},
    {{0xF23C}, 4, 0, 6, 99, 99, 16, 12, 0, 0, 0, 2},
    {{0xF23C}, 4, 0, 9, 99, 99, 4, 0, 0, 0, 0, 1},
    // Undefined modes count nothing.
    {{0x4A7D}, 2, 0, 1, 99, 99, 2, 0, 0, 0, 0, 1},
    // Outer displacement counted whatever the index suppression.
    {{0x4A73, 0x0166}, 2, 0, 1, 99, 99, 8, 2, 4, 0, 0, 1},
    {{0x4A73, 0x0177}, 2, 0, 1, 99, 99, 12, 2, 8, 0, 0, 2},
    // CMPI.L: the index word 4 bytes after the operation word.
    {{0x0CB0, 0x0000, 0x0001, 0x1012}, 2, 4, 2, 99, 99, 8, 2, 0, 0, 0, 1},
    // The longest instruction: 22 bytes, three rows.
    {{0x23B0, 0x0133, 0x1111, 0x1111, 0x2222, 0x2222, 0x0133, 0x3333, 0x3333, 0x4444, 0x4444},
     2, 0, 2, 6, 1, 22, 2, 8, 2, 8, 3},
    // Destination mode 7 registers 2-4 are measured as nothing.
    {{0x25FC, 0x1234, 0x5678}, 2, 0, 2, 7, 2, 6, 4, 0, 0, 0, 1},
};

class MeasureTest : public ::testing::TestWithParam<Measure> {};

TEST_P(MeasureTest, Counts)
{
    const Measure& m = GetParam();
    load_words(m.words);
    DecodeState = DecodeFields{};
    DecodeState.op = m.op;
    DecodeState.imm = m.imm;
    DecodeState.imm_size_code = m.imm_size_code;
    DecodeState.ea2_mode = m.ea2_mode;
    DecodeState.ea2_reg = m.ea2_reg;
    DisasmLine.length = 0;
    uint32_t next = analyse_ea(0x2000, 0);
    EXPECT_EQ(DecodeState.size, m.size);
    EXPECT_EQ(DecodeState.sexp, m.sexp);
    EXPECT_EQ(DecodeState.sopr, m.sopr);
    EXPECT_EQ(DecodeState.dexp, m.dexp);
    EXPECT_EQ(DecodeState.dopr, m.dopr);
    EXPECT_EQ(DecodeState.rows, m.rows);
    EXPECT_EQ(next, 0x2000u + uint32_t(m.size));
    EXPECT_EQ(next_address, next);
    EXPECT_EQ(DecodeState.ea_mode, (m.words[0] >> 3) & 7);
    EXPECT_EQ(DecodeState.ea_reg, m.words[0] & 7);
}

INSTANTIATE_TEST_SUITE_P(Ea, MeasureTest, ::testing::ValuesIn(Measures));

TEST(EaRecords, FieldsAreStoredUnsigned)
{
    load_words({0x4A70, 0x00FF});
    DisasmLine.length = 0;
    DecodeState = DecodeFields{};
    DecodeState.op = 2;
    DecodeState.ea2_mode = 99;
    analyse_ea(0, 0);
    EXPECT_EQ(EaOperands[0].full, 0);
    EXPECT_EQ(EaOperands[0].disp8, 255);

    load_words({0x4A70, 0x9F26, 0xFFFE, 0x8000});
    analyse_ea(0, 0);
    const EaOperand& o = EaOperands[0];
    EXPECT_EQ(o.full, 1);
    EXPECT_EQ(o.index_is_a, 1);
    EXPECT_EQ(o.index_reg, 1);
    EXPECT_EQ(o.index_long, 1);
    EXPECT_EQ(o.scale, 3);
    EXPECT_EQ(o.bd_size, 2);
    EXPECT_EQ(o.iis, 6);
    EXPECT_EQ(o.base_disp, 0xFFFEu);
    EXPECT_EQ(o.outer_disp, 0x8000u);

    load_words({0x4A68, 0xFFFE});
    analyse_ea(0, 0);
    EXPECT_EQ(EaOperands[0].disp16, 0xFFFEu);
}

TEST(EaRecords, IndexSuffix)
{
    const char* want[2][4] = {{".W", ".W*2", ".W*4", ".W*8"}, {".L", ".L*2", ".L*4", ".L*8"}};
    for (int16_t l = 0; l < 2; ++l)
        for (int16_t sc = 0; sc < 4; ++sc) {
            DisasmLine.length = 0;
            put_index_suffix(l, sc);
            EXPECT_STREQ(DisasmLine.text, want[l][sc]);
        }
}

// Row 1 of a ten-byte instruction: the marker, one word and 15 spaces.
TEST(EaRows, ContinuationRow)
{
    load_words({0x23FC, 0x1234, 0x5678, 0x0000, 0x1000});
    DecodeState = DecodeFields{};
    DecodeState.op = 2;
    DecodeState.imm_size_code = 2;
    DecodeState.ea2_mode = 7;
    DecodeState.ea2_reg = 1;
    DisasmLine.length = 0;
    analyse_ea(0, 0);
    EXPECT_EQ(std::string(DisasmLine.text), "23FC 1234 5678 0000 ");
    DisasmLine.length = 0;
    analyse_ea(0, 1);
    EXPECT_EQ(std::string(DisasmLine.text), "\n>          1000 " + std::string(15, ' '));
}

// begin_ea's entry, which skips the measurement of operands without
// extensions, measures and writes as analyse_ea does: every mode of both
// operands, every immediate size, brief and full index words.
TEST(EaRows, FirstRowEntryAgreesWithAnalyseEa)
{
    struct Result {
        std::string text;
        int16_t size, sexp, sopr, dexp, dopr, rows;
        uint32_t next;
        bool no_text;
        bool operator==(const Result&) const = default;
    };
    const std::vector<uint16_t> tails[] = {
        {0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x1357, 0x2468, 0x0000},
        {0x0166, 0xFFFE, 0x8000, 0x0001, 0x7FFF, 0x0002, 0x0003},
        {0x9F26, 0x0177, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555},
    };
    for (unsigned slot = 0; slot < 64; ++slot)
        for (int destination = -1; destination < 64; ++destination)
            for (int16_t code = 0; code <= 8; code += 2)
                for (const auto& tail : tails) {
                    auto measure = [&](bool first_row_entry) {
                        std::vector<uint16_t> words = {uint16_t(0x2000 | slot)};
                        words.insert(words.end(), tail.begin(), tail.end());
                        words.insert(words.end(), tail.begin(), tail.end());
                        load_words(words);
                        DecodeState = DecodeFields{};
                        DecodeState.op = 2;
                        DecodeState.imm_size_code = code;
                        DecodeState.ea2_mode = int16_t(destination < 0 ? 99 : destination / 8);
                        DecodeState.ea2_reg = int16_t(destination < 0 ? 99 : destination % 8);
                        NoOperandText = false;
                        DisasmLine.length = 0;
                        if (first_row_entry)
                            analyse_first_row(0x1000, 2, code_word(0));
                        else
                            analyse_ea(0x1000, 0);
                        format_ea(1);
                        if (destination >= 0)
                            format_ea(2);
                        const DecodeFields& d = DecodeState;
                        return Result{std::string(DisasmLine.text, DisasmLine.length),
                                      d.size, d.sexp, d.sopr, d.dexp, d.dopr, d.rows,
                                      next_address, NoOperandText};
                    };
                    Result general = measure(false);
                    Result first = measure(true);
                    ASSERT_TRUE(first == general)
                        << "slot " << slot << " destination " << destination << " code "
                        << code << ": " << first.text << " / " << general.text;
                }
}

}  // namespace
