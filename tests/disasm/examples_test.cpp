// The worked examples of every integer family, as a table.
#include <gtest/gtest.h>

#include "disasm_helpers.h"

namespace {

struct Example {
    uint32_t address;
    std::vector<uint16_t> words;
    const char* text;  // after the words of the first line; nullptr: shown raw
    int length;
};

const Example Examples[] = {
    // Program control and system instructions
    {0x1000, {0x4E75}, "RTS", 2},
    {0x1000, {0x4AFC}, "ILLEGAL", 2},
    {0x1000, {0x4E77}, "RTR", 2},
    {0x1000, {0x4E73}, "RTE", 2},
    {0x1000, {0x4E76}, "TRAPV", 2},
    {0x1000, {0x4E70}, "RESET", 2},
    {0x1000, {0x4E71}, "NOP", 2},
    {0x1000, {0x4E4F}, "TRAP #15", 2},
    {0x1000, {0x484F}, "BKPT #7", 2},
    {0x1000, {0x4E5E}, "UNLK A6", 2},
    {0x1000, {0x06C0}, "RTM D0", 2},
    {0x1000, {0x06CB}, "RTM A3", 2},
    {0x1000, {0x4E6B}, "MOVE.L USP,A3", 2},
    {0x1000, {0x4E63}, "MOVE.L A3,USP", 2},
    {0x1000, {0x4E72, 0xFFFF}, "STOP #$FFFFFFFF", 4},
    {0x1000, {0x4E72, 0x2700}, "STOP #$2700", 4},
    {0x1000, {0x4E74, 0x8000}, "RTD #$FFFF8000", 4},
    {0x1000, {0x4E56, 0x8000}, "LINK.W A6,#8000", 4},
    {0x1000, {0x4808, 0xFFFF, 0x8000}, "LINK.L A0,#FFFF8000", 6},
    {0x1000, {0x52FA, 0xFFFE}, "TRAPHI.W #$FFFFFFFE", 4},
    {0x1000, {0x52FA, 0x1234}, "TRAPHI.W #$1234", 4},
    {0x1000, {0x53FB, 0x1234, 0x5678}, "TRAPLS.L #$12345678", 6},
    {0x1000, {0x51FC}, "TRAPF", 2},
    {0x1000, {0x50F8, 0x1234}, "ST.B $1234", 4},
    {0x1000, {0x5EFD}, nullptr, 2},
    {0x1000, {0x003C, 0x0112}, nullptr, 2},
    {0x1000, {0x023C, 0x00FF}, "ANDI.B #$FF,CCR", 4},
    {0x1000, {0x0A3C, 0x0001}, "EORI.B #$01,CCR", 4},
    {0x1000, {0x007C, 0x0000}, "ORI.W #$0000,SR", 4},
    {0x1000, {0x027C, 0xF8FF}, "ANDI.W #$F8FF,SR", 4},
    {0x1000, {0x4E7A, 0x0801}, "MOVEC.L VBR,D0", 4},
    {0x1000, {0x4E7B, 0x7002}, "MOVEC.L D7,CACR", 4},
    {0x1000, {0x4E7A, 0x8002}, "MOVEC.L CACR,A0", 4},
    {0x1000, {0x4E7A, 0x0805}, nullptr, 2},  // no such control register
    {0x1000, {0x0EFC, 0xD1C2, 0xF1C3}, "CAS2.L D2:D3,D7:D7,(A5):(A7)", 6},
    {0x1000, {0x0CFC, 0x1042, 0xA083}, "CAS2.W D2:D3,D1:D2,(D1):(A2)", 6},
    {0x1000, {0x0CD0, 0x01C2}, "CAS.W D2,D7,(A0)", 4},
    {0x1000, {0x0CD0, 0x03C2}, nullptr, 2},
    {0x1000, {0x02D0, 0xA000}, "CMP2.W (A0),A2", 4},
    {0x1000, {0x02D0, 0xA800}, "CHK2.W (A0),A2", 4},
    {0x1000, {0x06D0, 0x0000}, "CALLM #$0,(A0)", 4},
    {0x1000, {0x06D0, 0x0180}, nullptr, 2},
    {0x1000, {0x0EA8, 0x0000, 0x1234}, "MOVES.L ($1234,A0),D0", 6},
    {0x1000, {0x0EA8, 0x0800, 0x1234}, "MOVES.L D0,($1234,A0)", 6},
    {0x1000, {0x46FC, 0x2700}, "MOVE.W #$2700,SR", 4},
    {0x1000, {0x40C1}, "MOVE.W SR,D1", 2},
    {0x1000, {0x44FC, 0x0012}, "MOVE.W #$12,CCR", 4},
    {0x1000, {0x42C1}, "MOVE.W CCR,D1", 2},
    {0x1000, {0x41BC, 0x1234}, "CHK.W #$1234,D0", 4},
    {0x1000, {0x4900}, "CHK.L D0,D4", 2},
    // Branches and condition codes
    {0x1000, {0x6210}, "BHI $1012", 2},
    {0x1000, {0x6CFE}, "BGE $1000", 2},
    {0x1000, {0x6001}, "BRA $1003", 2},
    {0x10010, {0x60E0}, "BRA $FFF2", 2},
    {0x10F0, {0x6120}, "BSR $1112", 2},
    {0x12345678, {0x6102}, "BSR $1234567C", 2},
    {0x10010, {0x6000, 0xFFE0}, "BRA $FFF2", 4},
    {0x1FFF0, {0x6700, 0x0020}, "BEQ $20012", 4},
    {0x1000, {0x60FF, 0x8000, 0x0000}, "BRA $80001002", 6},
    {0x1000, {0x6700, 0x0000}, "BEQ $1002", 4},
    {0xFFFFFFF0, {0x6010}, "BRA $2", 2},
    {0x10010, {0x51C8, 0xFFE0}, "DBF D0,$FFF2", 4},
    {0x1000, {0x50C8, 0x0010}, "DBT D0,$1012", 4},
    {0x1000, {0x57C0}, "SEQ.B D0", 2},
    {0x1000, {0x56E8, 0x0004}, "SNE.B ($4,A0)", 4},
    {0x1000, {0x4ED0}, "JMP (A0)", 2},
    {0x1000, {0x4EFA, 0x0010}, "JMP ($10,PC)", 4},
    {0x1000, {0x4EB9, 0x0001, 0x2345}, "JSR $12345", 6},
    // Data movement
    {0x1000, {0x3200}, "MOVE.W D0,D1", 2},
    {0x1000, {0x2F3C, 0x1234, 0x5678}, "MOVE.L #$12345678,-(A7)", 6},
    {0x1000, {0x1010}, "MOVE.B (A0),D0", 2},
    {0x1000, {0x3600}, "MOVE.W D0,D3", 2},
    {0x1000, {0x3540, 0x5678}, "MOVE.W D0,($5678,A2)", 4},
    {0x1000, {0x48E7, 0xC0C0}, "MOVEM.L D01/A01,-(A7)", 4},
    {0x1000, {0x4CDF, 0x0303}, "MOVEM.L (A7)+,A10/D10", 4},
    {0x1000, {0x4CDF, 0x7FFF}, "MOVEM.L (A7)+,A6543210/D76543210", 4},
    {0x1000, {0x48A7, 0x0000}, "MOVEM.W ,-(A7)", 4},
    {0x1000, {0x48D0, 0x0001}, "MOVEM.L D0,(A0)", 4},
    {0x1000, {0x7080}, "MOVEQ.L #$80,D0", 2},
    {0x1000, {0x70FF}, "MOVEQ.L #$FF,D0", 2},
    // One-digit byte data, and register digits set in a fixed text
    {0x1000, {0x7605}, "MOVEQ.L #$5,D3", 2},
    {0x1000, {0x7E00}, "MOVEQ.L #$0,D7", 2},
    {0x1000, {0x0800, 0x0003}, "BTST.B #$3,D0", 4},
    {0x1000, {0x0C00, 0x0007}, "CMPI.B #$7,D0", 4},
    {0x1000, {0xE66D}, "LSR.W D3,D5", 2},
    {0x1000, {0xE98A}, "LSL.L #$4,D2", 2},
    {0x1000, {0x484D}, "BKPT #5", 2},
    {0x1000, {0x01C8, 0xFFFE}, "MOVEP.L D0,($FFFE,A0)", 4},
    {0x1000, {0x0108, 0x0010}, "MOVEP.W ($10,A0),D0", 4},
    {0x1000, {0xC540}, "EXG.L D2,D0", 2},
    {0x1000, {0xC188}, "EXG.L D0,A0", 2},
    {0x1000, {0xC14F}, "EXG.L A0,A7", 2},
    {0x1000, {0x4800}, "NBCD.B D0", 2},
    {0x1000, {0x4882}, "EXT.W D2", 2},
    {0x1000, {0x48C2}, "EXT.L D2", 2},
    {0x1000, {0x49C7}, "EXTB.L D7", 2},
    {0x1000, {0x4847}, "SWAP.W D7", 2},
    {0x1000, {0x8F49, 0x0012}, "PACK -(A1),-(A7),#$12", 4},
    {0x1000, {0x8140, 0xFFFF}, "PACK D0,D0,#$FFFFFFFF", 4},
    {0x1000, {0x8F88, 0xFFFE}, "UNPK -(A0),-(A7),#$FFFFFFFE", 4},
    {0x1000, {0x1040}, "MOVEA.B D0,A0", 2},
    {0x1000, {0x2C48}, "MOVEA.L A0,A6", 2},
    {0x1000, {0x4ABC, 0x1234, 0x5678}, "TST.L #$12345678", 6},
    {0x1000, {0x4250}, "CLR.W (A0)", 2},
    {0x1000, {0x4AD0}, "TAS.B (A0)", 2},
    {0x1000, {0x41F9, 0x0000, 0x1000}, "LEA.L $1000,A0", 6},
    {0x1000, {0x4850}, "PEA.L (A0)", 2},
    // Integer arithmetic and logic
    {0x1000, {0xD07C, 0x1234}, "ADD.W #$1234,D0", 4},
    {0x1000, {0xD0BC, 0x1234, 0x5678}, "ADD.L #$12345678,D0", 6},
    {0x1000, {0xD350}, "ADD.W D1,(A0)", 2},
    {0x1000, {0x8240}, "OR.W D0,D1", 2},
    {0x1000, {0xC298}, "AND.L (A0)+,D1", 2},
    {0x1000, {0x9081}, "SUB.L D1,D0", 2},
    {0x1000, {0xB041}, "CMP.W D1,D0", 2},
    {0x1000, {0x0640, 0xFFFF}, "ADDI.W #$FFFF,D0", 4},
    {0x1000, {0x0600, 0x00FF}, "ADDI.B #$FF,D0", 4},
    {0x1000, {0x0680, 0x0000, 0xFFFF}, "ADDI.L #$FFFF,D0", 6},
    {0x1000, {0x0069, 0x0012, 0x0010}, "ORI.W #$12,($10,A1)", 6},
    {0x1000, {0x0CB0, 0x0000, 0x0001, 0x1012}, "CMPI.L #$1,($12,A0,D1.W)", 8},
    {0x1000, {0x0A40, 0x00F0}, "EORI.W #$F0,D0", 4},
    {0x1000, {0x0280, 0x0000, 0x00FF}, "ANDI.L #$FF,D0", 6},
    {0x1000, {0x0440, 0x0001}, "SUBI.W #$1,D0", 4},
    {0x1000, {0x5288}, "ADDQ.L #1,A0", 2},
    {0x1000, {0x5E40}, "ADDQ.W #7,D0", 2},
    {0x1000, {0x5040}, "ADDQ.W #8,D0", 2},
    {0x1000, {0x5380}, "SUBQ.L #1,D0", 2},
    {0x1000, {0xD1FC, 0x1234, 0x5678}, "ADDA.L #$12345678,A0", 6},
    {0x1000, {0x90FC, 0x1234}, "SUBA.W #$1234,A0", 4},
    {0x1000, {0xB3C8}, "CMPA.L A0,A1", 2},
    {0x1000, {0x91CF}, "SUBA.L A7,A0", 2},
    {0x1000, {0xB548}, "CMPM.W (A0)+,(A2)+", 2},
    {0x1000, {0xB101}, "EOR.B D0,D1", 2},
    {0x1000, {0x8101}, "SBCD.B D1,D0", 2},
    {0x1000, {0xC10F}, "ABCD.B -(A7),-(A0)", 2},
    {0x1000, {0xD10F}, "ADDX.B -(A7),-(A0)", 2},
    {0x1000, {0x9381}, "SUBX.L D1,D1", 2},
    {0x1000, {0x403A}, nullptr, 2},
    {0x1000, {0x407A, 0x0000}, "NEGX.W ($0,PC)", 4},
    {0x1000, {0x4480}, "NEG.L D0", 2},
    {0x1000, {0x4650}, "NOT.W (A0)", 2},
    {0x1000, {0x4C10, 0x1402}, "MULU.L (A0),D2:1", 4},
    {0x1000, {0x4C10, 0x1002}, "MULU.L (A0),D1", 4},
    {0x1000, {0x4C10, 0x1C02}, "MULS.L (A0),D2:1", 4},
    {0x1000, {0x4C50, 0x1001}, "DIVU.L (A0),D1", 4},
    {0x1000, {0x4C50, 0x1002}, "DIVUL.L (A0),D2:1", 4},
    {0x1000, {0x4C50, 0x1402}, "DIVU.L (A0),D2:1", 4},
    {0x1000, {0x4C50, 0x0C02}, "DIVS.L (A0),D2:0", 4},
    {0x1000, {0x4C50, 0x0802}, "DIVSL.L (A0),D2:0", 4},
    {0x1000, {0x4C50, 0x8002}, nullptr, 2},
    {0x1000, {0x4C3C, 0x0800, 0x1234, 0x5678}, "MULS.L #$12345678,D0", 8},
    {0x1000, {0xC0FC, 0x1234}, "MULU.W #$1234,D0", 4},
    {0x1000, {0xC3C0}, "MULS.W D0,D1", 2},
    {0x1000, {0x82C0}, "DIVU.W D0,D1", 2},
    {0x1000, {0x83C0}, "DIVS.W D0,D1", 2},
    // Shifts, bit operations and bit fields
    {0x1000, {0xE388}, "LSL.L #$1,D0", 2},
    {0x1000, {0xE108}, "LSL.B #$8,D0", 2},
    {0x1000, {0xE3A8}, "LSL.L D1,D0", 2},
    {0x1000, {0xE458}, "ROR.W #$2,D0", 2},
    {0x1000, {0xED80}, "ASL.L #$6,D0", 2},
    {0x1000, {0xE250}, "ROXR.W #$1,D0", 2},
    {0x1000, {0xE0D0}, "ASR.W (A0)", 2},
    {0x1000, {0xE5D8}, "ROXL.W (A0)+", 2},
    {0x1000, {0xE7F9, 0x1234, 0x5600}, "ROL.W $12345600", 6},
    {0x1000, {0xE2C0}, "LSR.W D0", 2},
    {0x1000, {0xEFD0, 0x1210}, "BFINS D1,(A0){8:16}", 4},
    {0x1000, {0xE9C0, 0x18A3}, "BFEXTU D0{D2:D3},D1", 4},
    {0x1000, {0xE8C0, 0x0000}, "BFTST D0{0:32}", 4},
    {0x1000, {0xE8C0, 0x0020}, "BFTST D0{0:D0}", 4},
    {0x1000, {0xEEE8, 0x0000, 0x1234}, "BFSET ($1234,A0){0:32}", 6},
    {0x1000, {0xE8F0, 0x0123, 0x1012}, "BFTST ($12,A0,D1.W){4:D3}", 6},
    {0x1000, {0xEDC0, 0x7044}, "BFFFO D0{1:4},D7", 4},
    {0x1000, {0xE8C0, 0x1000}, nullptr, 2},
    {0x1000, {0x08C0, 0x0005}, "BSET.B #$5,D0", 4},
    {0x1000, {0x0840, 0x001F}, "BCHG.B #$1F,D0", 4},
    {0x1000, {0x0800, 0x0100}, nullptr, 2},
    {0x1000, {0x08A8, 0x0003, 0x0010}, "BCLR.B #$3,($10,A0)", 6},
    {0x1000, {0x0310}, "BTST.L D1,(A0)", 2},
    {0x1000, {0x033C, 0x0012}, "BTST.L D1,#$12", 4},
    {0x1000, {0x0108, 0x0000}, "MOVEP.W ($0,A0),D0", 4},
    // Effective-address formatting
    {0x1000, {0x4A75, 0x0000}, "TST.W ($0,A5,D0.W)", 4},
    {0x1000, {0x4A75, 0x00FF}, "TST.W ($FF,A5,D0.W)", 4},
    {0x1000, {0x4A75, 0xF801}, "TST.W ($1,A5,A7.L)", 4},
    {0x1000, {0x4A75, 0x3E00}, "TST.W ($0,A5,D3.L*8)", 4},
    {0x1000, {0x4A75, 0x3400}, "TST.W ($0,A5,D3.W*4)", 4},
    {0x1000, {0x4A7B, 0x9A7F}, "TST.W ($7F,PC,A1.L*2)", 4},
    {0x1000, {0x4A6B, 0xFFFE}, "TST.W ($FFFE,A3)", 4},
    {0x1000, {0x4A7A, 0xFFFE}, "TST.W ($FFFE,PC)", 4},
    {0x1000, {0x4A78, 0xFFFE}, "TST.W $FFFE", 4},
    {0x1000, {0x4A7C, 0x0012}, "TST.W #$12", 4},
    {0x1000, {0x4A7D}, nullptr, 2},  // mode 7.5: undefined
    {0x1000, {0x4A73, 0x1121, 0x1111}, "TST.W ([$1111,A3,D1.W])", 6},
    {0x1000, {0x4A73, 0x1133, 0x1111, 0x2222, 0x3333, 0x4444},
     "TST.W ([$11112222,A3,D1.W],$33334444)", 12},
    {0x1000, {0x4A73, 0x1125, 0x1111}, "TST.W ([$1111,A3],D1.W)", 6},
    {0x1000, {0x4A73, 0x1190}, "TST.W (D1.W)", 4},
    {0x1000, {0x4A73, 0x11A6, 0x1111, 0x2222}, "TST.W ([$1111],D1.W,$2222)", 8},
    {0x1000, {0x4A73, 0x1170, 0x1111, 0x2222}, "TST.W ($11112222,A3)", 8},
    {0x1000, {0x4A73, 0x1162, 0x1111, 0x2222}, "TST.W ($1111,A3,$2222)", 8},
    {0x1000, {0x4A73, 0x1120, 0xFFFE}, "TST.W ($FFFE,A3,D1.W)", 6},
    {0x1000, {0x4A73, 0x1111}, "TST.W ([A3,D1.W])", 4},
    {0x1000, {0x4A73, 0x1112, 0x2222}, "TST.W ([A3,D1.W],$2222)", 6},
    {0x1000, {0x4A73, 0x1115}, "TST.W ([A3],D1.W)", 4},
    {0x1000, {0x4A73, 0x1116, 0x2222}, "TST.W ([A3],D1.W,$2222)", 6},
    {0x1000, {0x4A73, 0x1192, 0x2222}, "TST.W ([D1.W],$2222)", 6},
    {0x1000, {0x4A73, 0x11A0, 0x1111}, "TST.W ($1111,D1.W)", 6},
    {0x1000, {0x4A73, 0x11B2, 0x1111, 0x2222, 0x3333}, "TST.W ([$11112222,D1.W],$3333)", 10},
    {0x1000, {0x4A73, 0x11A5, 0x1111}, "TST.W ([$1111],D1.W)", 6},
    {0x1000, {0x4A73, 0x9133, 0x1111, 0x2222, 0x3333, 0x4444},
     "TST.W ([$11112222,A3,A1.W],$33334444)", 12},
    {0x1000, {0x4A7B, 0x9133, 0x1111, 0x2222, 0x3333, 0x4444},
     "TST.W ([$11112222,PC,A1.W],$33334444)", 12},
    {0x1000, {0x4A73, 0x1128, 0x1111}, nullptr, 2},   // bit 3 set: reserved
    {0x1000, {0x4A73, 0x1104, 0x1111}, nullptr, 2},   // iis 4: reserved
    {0x1000, {0x4A73, 0x1101, 0x1111}, nullptr, 2},   // bd_size 0: reserved
};

class ExampleTest : public ::testing::TestWithParam<Example> {};

TEST_P(ExampleTest, TextAndLength)
{
    const Example& e = GetParam();
    uint32_t next = 0;
    std::string got = dis(e.address, e.words, &next);
    std::vector<uint16_t> shown(e.words.begin(),
                                e.words.begin() + std::min<size_t>(e.words.size(), 4));
    std::string want;
    if (e.text) {
        shown.resize(std::min<size_t>(size_t(e.length / 2), 4));
        want = line(e.address, shown, e.text);
    } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%9X: %04X\r", e.address, e.words[0]);
        want = buf;
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(next, e.address + uint32_t(e.length));
    EXPECT_EQ(next_address, next);
    EXPECT_EQ(DisasmLine.text[DisasmLine.length], 0);
}

INSTANTIATE_TEST_SUITE_P(Families, ExampleTest, ::testing::ValuesIn(Examples));

// Results do not depend on the instruction decoded before.
TEST(Examples, ImmediateLengthIgnoresPreviousInstruction)
{
    const std::vector<std::vector<uint16_t>> before = {
        {0xF23C, 0x4822}, {0x0C80, 0, 0}, {0x4C3C, 0x0800, 0x1234, 0x5678}, {0x1010}};
    for (const auto& b : before) {
        dis(0x1000, b);
        uint32_t next;
        EXPECT_EQ(dis(0x1000, {0x46FC, 0x2700}, &next), line(0x1000, {0x46FC, 0x2700}, "MOVE.W #$2700,SR"));
        EXPECT_EQ(next, 0x1004u);
        EXPECT_EQ(dis(0x1000, {0xC0FC, 0x1234}, &next), line(0x1000, {0xC0FC, 0x1234}, "MULU.W #$1234,D0"));
        EXPECT_EQ(next, 0x1004u);
        EXPECT_EQ(dis(0x1000, {0x2F3C, 0x1234, 0x5678}, &next),
                  line(0x1000, {0x2F3C, 0x1234, 0x5678}, "MOVE.L #$12345678,-(A7)"));
        EXPECT_EQ(next, 0x1006u);
    }
}

}  // namespace
