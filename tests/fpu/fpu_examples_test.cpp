// The documented MC68881 examples, through the whole disassembler.
#include <gtest/gtest.h>

#include "fpu_harness.h"

namespace {

struct Case {
    uint32_t address;
    std::vector<uint16_t> words;  // every word of the instruction
    const char* text;             // mnemonic and operands
};

// The expected lines: four words on the first line, the rest on one
// continuation row followed by the six spaces of the floating-point rows.
std::string expected(const Case& c)
{
    std::vector<uint16_t> first(c.words.begin(), c.words.begin() + std::min<size_t>(4, c.words.size()));
    std::string s = first_line(c.address, first, c.text);
    if (c.words.size() > 4)
        s += continuation(std::vector<uint16_t>(c.words.begin() + 4, c.words.end())) + "      ";
    return s + "\n";
}

void check(const Case& c)
{
    Disassembly d = disassemble_words(c.address, c.words);
    EXPECT_EQ(d.text, expected(c)) << c.text;
    EXPECT_EQ(d.next, c.address + 2 * c.words.size()) << c.text;
}

const Case GeneralCases[] = {
    {0x1000, {0xF210, 0x4822}, "FADD.X (A0),FP0"},
    {0x1000, {0xF200, 0x0422}, "FADD.X FP1,FP0"},
    {0x1000, {0xF200, 0x0022}, "FADD.X FP0"},
    {0x1000, {0xF23C, 0x4022, 0x1234, 0x5678}, "FADD.L #$12345678,FP0"},
    {0x1000, {0xF23C, 0x5822, 0x0012}, "FADD.B #$12,FP0"},
    {0x1000, {0xF23C, 0x5422, 0x3FF0, 0, 0, 0}, "FADD.D #1.000000000000000,FP0"},
    {0x1000, {0xF23C, 0x4C22, 0, 0, 0, 0, 0, 0}, "FADD.P #0.0000000000000000e0,FP0"},
    // FSINCOS names cosine (bits 2-0) before sine (bits 9-7).
    {0x1000, {0xF210, 0x4831}, "FSINCOS.X (A0),FP1:FP0"},
    {0x1000, {0xF200, 0x0C31}, "FSINCOS.X FP3,FP1:FP0"},
    {0x1000, {0xF200, 0x0030}, "FSINCOS.X FP0,FP0:FP0"},
    {0x1000, {0xF200, 0x1C31}, "FSINCOS.X FP7,FP1:FP0"},
    {0x1000, {0xF23C, 0x4831, 0x3FFF, 0, 0x8000, 0, 0, 0}, "FSINCOS.X #1.000000000000000,FP1:FP0"},
    {0x1000, {0xF228, 0x443A, 0xFFFE}, "FTST.S ($FFFE,A0)"},
    {0x1000, {0xF200, 0x0C3A}, "FTST.X FP3"},
    {0x1000, {0xF210, 0x4400}, "FMOVE.S (A0),FP0"},
    {0x1000, {0xF210, 0x6400}, "FMOVE.S FP0,(A0)"},
    {0x1000, {0xF210, 0x6C7F}, "FMOVE.P FP0,(A0){#-1}"},
    {0x1000, {0xF210, 0x6C40}, "FMOVE.P FP0,(A0){#-64}"},
    {0x1000, {0xF210, 0x6C11}, "FMOVE.P FP0,(A0){#17}"},
    {0x1000, {0xF210, 0x6C00}, "FMOVE.P FP0,(A0){#0}"},
    {0x1000, {0xF210, 0x7C70}, "FMOVE.P FP0,(A0){D7}"},
    {0x1000, {0xF210, 0x7800}, "FMOVE.B FP0,(A0)"},
    {0x1000, {0xF210, 0x4000}, "FMOVE.L (A0),FP0"},
    {0x1000, {0xF200, 0x0498}, "FABS.X FP1"},
    {0x1000, {0xF200, 0x049A}, "FNEG.X FP1"},
    {0x1000, {0xF200, 0x5C0B}, "FMOVECR.X log10(2),FP0"},
    {0x1000, {0xF200, 0x5DBF}, "FMOVECR.X 10^4096,FP3"},
    {0x1000, {0xF200, 0x5C22}, "FMOVECR.X ****,FP0"},
    {0x1000, {0xF200, 0x5C0E}, "FMOVECR.X log10(e),FP0"},
    {0x1000, {0xF200, 0x5C00}, "FMOVECR.X pai,FP0"},
    {0x1000, {0xF200, 0x5C4F}, "FMOVECR.X ****,FP0"},
    // The coprocessor's own register-to-register move.
    {0x1000, {0xF200, 0x0480}, "FMOVE.X FP1,FP1"},
    {0x1000, {0xF200, 0x1C00}, "FMOVE.X FP7,FP0"},
    // Every member through one operand form.
    {0x1000, {0xF211, 0x4801}, "FINT.X (A1),FP0"},
    {0x1000, {0xF211, 0x4826}, "FSCALE.X (A1),FP0"},
    {0x1000, {0xF211, 0x4838}, "FCMP.X (A1),FP0"},
    {0x1000, {0xF239, 0x5028, 0x0001, 0x2345}, "FSUB.W $12345,FP0"},
    {0x1000, {0xF23B, 0x4023, 0x0922, 0x2222, 0x3333}, "FMUL.L ([$2222,PC,D0.L],$3333),FP0"},
};

const Case ControlCases[] = {
    {0x1000, {0xF200, 0x8400}, "FMOVE.L D0,FPIAR"},
    {0x1000, {0xF200, 0xA400}, "FMOVE.L FPIAR,D0"},
    {0x1000, {0xF23C, 0x9000, 0x1234, 0x5678}, "FMOVE.L #$12345678,FPCR"},
    {0x1000, {0xF210, 0x9C00}, "FMOVEM.L (A0),FPCR/FPSR/FPIAR"},
    {0x1000, {0xF210, 0xB400}, "FMOVEM.L FPCR/FPIAR,(A0)"},
    {0x1000, {0xF208, 0x9C00}, "FMOVEM.L A0,FPCR/FPSR/FPIAR"},
    // Immediate data of several registers: one long word each.
    {0x1000, {0xF23C, 0x9800, 0, 0x10, 0, 0x20}, "FMOVEM.L #$10,#$20,FPCR/FPSR"},
    {0x1000, {0xF23C, 0x9C00, 0, 1, 0, 2, 0, 3}, "FMOVEM.L #$1,#$2,#$3,FPCR/FPSR/FPIAR"},
    {0x1000, {0xF227, 0xE003}, "FMOVEM.X FP10,-(A7)"},
    {0x1000, {0xF21F, 0xD0C0}, "FMOVEM.X (A7)+,FP01"},
    {0x1000, {0xF227, 0xE870}, "FMOVEM.X D7,-(A7)"},
    {0x1000, {0xF21F, 0xD870}, "FMOVEM.X (A7)+,D7"},
    {0x1000, {0xF227, 0xE000}, "FMOVEM.X FP,-(A7)"},
    {0x1000, {0xF227, 0xE070}, "FMOVEM.X FP654,-(A7)"},
    {0x1000, {0xF310}, "FSAVE (A0)"},
    {0x1000, {0xF328, 0x1234}, "FSAVE ($1234,A0)"},
    {0x1000, {0xF358}, "FRESTORE (A0)+"},
    {0x1000, {0xF281, 0x0004}, "FBEQ.W $1006"},
    {0x1000, {0xF2C1, 0xFFFF, 0xFFF8}, "FBEQ.L $FFA"},
    {0x10002, {0xF281, 0xFFF8}, "FBEQ.W $FFFC"},
    {0x1000, {0xF29D, 0x0010}, "FBNGT.W $1012"},
    {0x1000, {0xF280, 0x0004}, "FBF.W $1006"},
    {0x1000, {0xF2C0, 0x0000, 0x0000}, "FBF.L $1002"},
    {0x1000, {0xF28F, 0x0010}, "FBT.W $1012"},
    {0x1000, {0xF280, 0x0000}, "FNOP"},
    {0x1000, {0xF248, 0x0001, 0x0010}, "FDBEQ D0,$1014"},
    {0x1000, {0xF24B, 0x000E, 0xFFFC}, "FDBNE D3,$1000"},
    {0x10002, {0xF248, 0x0001, 0xFFF8}, "FDBEQ D0,$FFFE"},
    {0x1000, {0xF240, 0x0012}, "FSGT.B D0"},
    {0x1000, {0xF250, 0x0001}, "FSEQ.B (A0)"},
    {0x1000, {0xF279, 0x0017, 0x0001, 0x0000}, "FSGLE.B $10000"},
    {0x1000, {0xF27A, 0x0001, 0x1234}, "FTRAPEQ.W #$1234"},
    {0x1000, {0xF27B, 0x0001, 0x1234, 0x5678}, "FTRAPEQ.L #$12345678"},
    {0x1000, {0xF27A, 0x0000, 0x0000}, "FTRAPF.W #$0000"},
    {0x1000, {0xF27C, 0x0001}, "FTRAPEQ"},
};

TEST(FpuExamples, GeneralOperations)
{
    for (const Case& c : GeneralCases)
        check(c);
}

TEST(FpuExamples, ControlAndConditional)
{
    for (const Case& c : ControlCases)
        check(c);
}

// Texts whose layout the rules above would restate: written out in full.
TEST(FpuExamples, LiteralLayouts)
{
    EXPECT_EQ(disassemble_words(0x1000, {0xF280, 0x0000}).text,
              "     1000: F280 0000           FNOP\n");
    EXPECT_EQ(disassemble_words(0x1000, {0xF27C, 0x0001}).text,
              "     1000: F27C 0001           FTRAPEQ\n");
    EXPECT_EQ(disassemble_words(0x1000, {0xF23C, 0x5422, 0x3FF0, 0, 0, 0}).text,
              "     1000: F23C 5422 3FF0 0000 FADD.D #1.000000000000000,FP0\n"
              ">          0000 0000                 \n");
    EXPECT_EQ(disassemble_words(0x1000, {0xF23C, 0x4831, 0x3FFF, 0, 0x8000, 0, 0, 0}).text,
              "     1000: F23C 4831 3FFF 0000 FSINCOS.X #1.000000000000000,FP1:FP0\n"
              ">          8000 0000 0000 0000       \n");
}

// Words that no recognizer takes: four digits, a carriage return, 2 bytes.
TEST(FpuExamples, RawWords)
{
    const std::vector<uint16_t> raw[] = {
        {0xF2A0, 0x0010},          // FBcc with undefined predicate 32
        {0xF250, 0x0020},          // FScc with undefined predicate 32
        {0xF200, 0x8000},          // control move selecting no register
        {0xF200, 0x9000 | 0x0100}, // control move with bits 9-8 set
        {0xF27D, 0x0001},          // FTRAPcc operand mode 5
        {0xF248, 0x0041, 0x0000},  // FDBcc second word bits 15-6
        {0xF240, 0x0101},          // FScc second word bits 15-6
        {0xF200, 0x0007},          // undefined opmode
        {0xF210, 0x5C22},          // constant pattern, first word not F200
        {0xF23C, 0x6400},          // register to an immediate destination
        {0xF200, 0x2000},          // reserved opclass 001
        {0xF210, 0x5C3A},          // FTST with specifier 7
        {0xF400, 0x0000},          // another coprocessor
    };
    for (const auto& words : raw) {
        Disassembly d = disassemble_words(0x1000, words);
        char expect[32];
        std::snprintf(expect, sizeof expect, "     1000: %04X\r", unsigned(words[0]));
        EXPECT_EQ(d.text, expect);
        EXPECT_EQ(d.next, 0x1002u);
    }
}

// The instruction's bytes stay as they were.
TEST(FpuExamples, OperandBytesUnchanged)
{
    std::vector<uint16_t> words = {0xF23C, 0x4800, 0x4000, 0, 0xC90F, 0xDAA2, 0x2168, 0x8800};
    Disassembly d = disassemble_words(0x1000, words);
    EXPECT_NE(d.text.find("FMOVE.X #3.141592653589790,FP0"), std::string::npos) << d.text;
    Disassembly again = disassemble_words(0x1000, words);
    EXPECT_EQ(d.text, again.text);
}

}  // namespace

namespace {

// An instruction at the very end of the code window reads zeros past it,
// never beyond the window.
TEST(FpuExamples, ImmediateAtTheEndOfTheWindowReadsZerosPastIt)
{
    std::memset(CodeWindow, 0, sizeof CodeWindow);
    const uint8_t start[] = {0xF2, 0x3C, 0x48, 0x00, 0x3F, 0xFF};  // FMOVE.X #..., then the window ends
    uint16_t offset = uint16_t(CODE_WINDOW_SIZE - sizeof start);
    std::memcpy(CodeWindow + offset, start, sizeof start);
    code_offset = offset;
    DisasmLine.length = 0;
    uint32_t next = disassemble(0x2000);
    std::string text(DisasmLine.text, DisasmLine.length);
    EXPECT_EQ(next, 0x2010u);
    // 3FFF with a zero mantissa is a zero.
    EXPECT_NE(text.find("FMOVE.X #0.000000000000000,FP0"), std::string::npos) << text;
}

}  // namespace
