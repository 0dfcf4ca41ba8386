// The board's 68881 against the MC68881's own definitions: results in the
// extended format word by word, the FPSR bytes, FPIAR, the exception vectors
// and stack frames, the state frames and the packed decimal format.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "assemble.h"
#include "board/cpu.h"
#include "common/tmux.h"

namespace {

constexpr uint32_t ORG = 0x1000, STACK = 0x70000, RESULTS = 0x3000;
using Extended = std::array<uint32_t, 3>;

// Programs run from ORG in supervisor mode until TRAP #15 with A2 at RESULTS;
// a handler at `handler`, when the program has one, takes vectors 7, 8, 14
// and 48 to 54 and stores the vector's frame there.
struct Fpu68881 : ::testing::Test {
  Cpu* cpu = cpu_create();
  ~Fpu68881() override { cpu_destroy(cpu); }

  CpuResult run(const std::string& body, uint16_t sr = 0x2700) {
    std::string source = " lea " + std::to_string(RESULTS) + ",%a2\n" + body + "\n trap #15\n";
    std::vector<uint8_t> code = assemble(source, ORG);
    cpu_write(cpu, ORG, code.data(), uint32_t(code.size()));
    std::vector<uint8_t> zero(0x400);
    cpu_write(cpu, RESULTS, zero.data(), uint32_t(zero.size()));
    bool handled = source.find("handler:") != std::string::npos;
    for (uint32_t v = 0; v < 256; v++) {
      bool program = handled && (v == 7 || v == 8 || v == 14 || (v >= 48 && v <= 54));
      uint8_t b[4];
      put32(b, program ? label_address("handler") : MONITOR_HANDLERS + 4 * v);
      cpu_write(cpu, v * 4, b, 4);
    }
    CpuContext x;
    cpu_get_context(cpu, &x);
    x.pc = ORG;
    x.sr = sr;
    x.a[7] = STACK;
    x.vbr = 0;
    x.fpcr = x.fpsr = 0;
    cpu_set_context(cpu, x);
    CpuResult r;
    do r = cpu_run(cpu, nullptr, 0, nullptr, 100000);
    while (r.stop == CpuStop::Slice);
    return r;
  }
  uint32_t long_at(uint32_t a) {
    uint8_t b[4];
    cpu_read(cpu, a, b, 4);
    return be32(b);
  }
  Extended extended_at(uint32_t a) { return {long_at(a), long_at(a + 4), long_at(a + 8)}; }
  CpuContext context() {
    CpuContext x;
    cpu_get_context(cpu, &x);
    return x;
  }
};

std::string hex(const Extended& x) {
  char text[40];
  std::snprintf(text, sizeof text, "%08X %08X %08X", x[0], x[1], x[2]);
  return text;
}

// Operands with exact bit patterns, for the cases below.
constexpr char DATA[] = R"(
 bra.w over
max: .long 0x7FFE0000,0xFFFFFFFF,0xFFFFFFFF
minnorm: .long 0x00010000,0x80000000,0
mindenorm: .long 0,0,1
snan: .long 0x7FFF0000,0xA0000000,0
tenth: .long 0x40010001,0,0              | 1.0E-1
tiny: .long 0x3CA00000,0x00000001         | 2^-53 + 2^-105
over:
)";

// One operation each: the result in FP0 and the FPSR as the manual's rules
// give them (condition codes, quotient byte, exception and accrued bytes).
TEST_F(Fpu68881, ResultsAndStatusBytes) {
  struct Case {
    const char* name;
    const char* code;
    uint32_t fpsr;
    Extended fp0;
  };
  const Case cases[] = {
      {"1/0", " fmove.l #1,%fp0\n fdiv.l #0,%fp0", 0x02000410, {0x7FFF0000, 0, 0}},
      {"1/3", " fmove.l #1,%fp0\n fdiv.l #3,%fp0", 0x00000208, {0x3FFD0000, 0xAAAAAAAA, 0xAAAAAAAB}},
      {"fmod 10,3", " fmove.l #10,%fp0\n fmod.l #3,%fp0", 0x00030000, {0x3FFF0000, 0x80000000, 0}},
      {"fmod -10,3", " fmove.l #-10,%fp0\n fmod.l #3,%fp0", 0x08830000, {0xBFFF0000, 0x80000000, 0}},
      {"fmod 1000,3", " fmove.l #1000,%fp0\n fmod.l #3,%fp0", 0x004D0000, {0x3FFF0000, 0x80000000, 0}},
      {"frem 11,3", " fmove.l #11,%fp0\n frem.l #3,%fp0", 0x08040000, {0xBFFF0000, 0x80000000, 0}},
      {"frem 10,4", " fmove.l #10,%fp0\n frem.l #4,%fp0", 0x00020000, {0x40000000, 0x80000000, 0}},
      {"frem 10,-3", " fmove.l #10,%fp0\n frem.l #-3,%fp0", 0x00830000, {0x3FFF0000, 0x80000000, 0}},
      {"sqrt -1", " fmove.l #-1,%fp0\n fsqrt.x %fp0", 0x01002080, {0x7FFF0000, 0xFFFFFFFF, 0xFFFFFFFF}},
      {"SNaN in", " fmove.x snan(%pc),%fp0", 0x01004080, {0x7FFF0000, 0xE0000000, 0}},
      {"overflow", " fmove.x max(%pc),%fp0\n fmul.l #2,%fp0", 0x02001248, {0x7FFF0000, 0, 0}},
      {"exact tiny", " fmove.x minnorm(%pc),%fp0\n fdiv.l #2,%fp0", 0x00000800, {0, 0x40000000, 0}},
      {"inexact tiny", " fmove.x mindenorm(%pc),%fp0\n fdiv.l #2,%fp0", 0x04000A28, {0, 0, 0}},
      {"single 1/3", " fmove.l #0x40,%fpcr\n fmove.l #1,%fp0\n fdiv.l #3,%fp0", 0x00000208,
       {0x3FFD0000, 0xAAAAAB00, 0}},
      {"double 1/3", " fmove.l #0x80,%fpcr\n fmove.l #1,%fp0\n fdiv.l #3,%fp0", 0x00000208,
       {0x3FFD0000, 0xAAAAAAAA, 0xAAAAA800}},
      {"double, rounded once", " fmove.l #0x80,%fpcr\n fmove.l #1,%fp0\n fadd.d tiny(%pc),%fp0", 0x00000208,
       {0x3FFF0000, 0x80000000, 0x00000800}},
      {"toward zero 1/3", " fmove.l #0x10,%fpcr\n fmove.l #1,%fp0\n fdiv.l #3,%fp0", 0x00000208,
       {0x3FFD0000, 0xAAAAAAAA, 0xAAAAAAAA}},
      {"toward minus -1/3", " fmove.l #0x20,%fpcr\n fmove.l #-1,%fp0\n fdiv.l #3,%fp0", 0x08000208,
       {0xBFFD0000, 0xAAAAAAAA, 0xAAAAAAAB}},
      {"toward plus 1/3", " fmove.l #0x30,%fpcr\n fmove.l #1,%fp0\n fdiv.l #3,%fp0", 0x00000208,
       {0x3FFD0000, 0xAAAAAAAA, 0xAAAAAAAB}},
      {"packed 0.1 in", " fmove.p tenth(%pc),%fp0", 0x00000108, {0x3FFB0000, 0xCCCCCCCC, 0xCCCCCCCD}},
      {"fint 2.5", " fmove.s #0r2.5,%fp0\n fint.x %fp0", 0x00000208, {0x40000000, 0x80000000, 0}},
      {"fintrz -2.5", " fmove.s #0r-2.5,%fp0\n fintrz.x %fp0", 0x08000208, {0xC0000000, 0x80000000, 0}},
      {"fcmp 1,2", " fmove.l #1,%fp0\n fcmp.l #2,%fp0", 0x08000000, {0x3FFF0000, 0x80000000, 0}},
      {"ftst -0", " fmove.l #0,%fp0\n fneg.x %fp0\n ftst.x %fp0", 0x0C000000, {0x80000000, 0, 0}},
      {"fgetexp 10", " fmove.l #10,%fp0\n fgetexp.x %fp0", 0x00000000, {0x40000000, 0xC0000000, 0}},
      {"fgetman 10", " fmove.l #10,%fp0\n fgetman.x %fp0", 0x00000000, {0x3FFF0000, 0xA0000000, 0}},
      {"fscale 1.5,3", " fmove.s #0r1.5,%fp0\n fscale.l #3,%fp0", 0x00000000, {0x40020000, 0xC0000000, 0}},
      {"fmovecr 1e16", " fmovecr #0x37,%fp0", 0x00000000, {0x40340000, 0x8E1BC9BF, 0x04000000}},
      {"fsglmul", " fmove.l #1,%fp0\n fdiv.l #3,%fp0\n fsglmul.l #1,%fp0", 0x00000208,
       {0x3FFD0000, 0xAAAAAB00, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(run(std::string(DATA) + c.code + "\n fmove.l %fpsr,(%a2)+\n fmove.x %fp0,(%a2)").stop, CpuStop::Trap15);
    EXPECT_EQ(long_at(RESULTS), c.fpsr) << std::hex << long_at(RESULTS);
    EXPECT_EQ(hex(extended_at(RESULTS + 4)), hex(c.fp0));
  }
}

// FMOVE to memory and data registers: the conversion's exceptions, and the
// condition codes left as they were.
TEST_F(Fpu68881, ConversionsOut) {
  struct Case {
    const char* name;
    const char* code;
    uint32_t fpsr, value;
  };
  const Case cases[] = {
      {"2.5 to long", " fmove.s #0r2.5,%fp0\n fmove.l %fp0,%d0", 0x00000208, 2},
      {"3e9 to long", " fmove.s #0r3e9,%fp0\n fmove.l %fp0,%d0", 0x00002080, 0x7FFFFFFF},
      {"-3e9 to long", " fmove.s #0r-3e9,%fp0\n fmove.l %fp0,%d0", 0x08002080, 0x80000000},
      {"-128.25 to byte", " fmove.s #0r-128.25,%fp0\n moveq #-1,%d0\n fmove.b %fp0,%d0", 0x08000208, 0xFFFFFF80},
      {"40000 to word", " fmove.l #40000,%fp0\n moveq #0,%d0\n fmove.w %fp0,%d0", 0x00002080, 0x7FFF},
      {"1/3 to single", " fmove.l #1,%fp0\n fdiv.l #3,%fp0\n fmove.s %fp0,%d0", 0x00000208, 0x3EAAAAAB},
      {"max to single", " fmove.x max(%pc),%fp0\n fmove.s %fp0,%d0", 0x00001248, 0x7F800000},
      {"SNaN to long", " lea snan(%pc),%a0\n fmovem.x (%a0),%fp0\n fmove.l #0,%fpsr\n fmove.l %fp0,%d0", 0x00006080, 0xE0000000},
      {"SNaN to single", " lea snan(%pc),%a0\n fmovem.x (%a0),%fp0\n fmove.l #0,%fpsr\n fmove.s %fp0,%d0", 0x00004080, 0x7FE00000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(run(std::string(DATA) + c.code + "\n fmove.l %fpsr,(%a2)+\n move.l %d0,(%a2)+").stop, CpuStop::Trap15);
    EXPECT_EQ(long_at(RESULTS), c.fpsr) << std::hex << long_at(RESULTS);
    EXPECT_EQ(long_at(RESULTS + 4), c.value) << std::hex << long_at(RESULTS + 4);
  }
}

// FMOVE.L #imm and FMOVEM.L to the control registers, and FMOVEM.L of several
// in the manual's order, FPCR at the lowest address, both ways.
TEST_F(Fpu68881, ControlRegisters) {
  ASSERT_EQ(run(R"(
 fmove.l #0x0000FFF0,%fpcr
 fmove.l #0x0FFFFFF8,%fpsr
 fmove.l #0x12345678,%fpiar
 fmove.l %fpcr,(%a2)+
 fmove.l %fpsr,(%a2)+
 fmove.l %fpiar,(%a2)+
 .word 0xF23C,0x9C00           | fmovem.l #,#,#,%fpcr/%fpsr/%fpiar
 .long 0x00000010,0x08000000,0x00002000
 lea 0x3100,%a0
 fmovem.l %fpcr/%fpsr/%fpiar,-(%a0)
 move.l %a0,(%a2)+
 lea 0x3200,%a1
 move.l #0x00000020,(%a1)
 move.l #0x04000000,4(%a1)
 move.l #0x00000400,8(%a1)
 fmovem.l (%a1)+,%fpcr/%fpsr/%fpiar
 move.l %a1,(%a2)+
 lea 0x3300,%a0
 fmovem.l %fpcr/%fpiar,(%a0)
 .word 0xF23C,0x8800           | fmovem.l #,%fpsr
 .long 0x01000000
 fmove.l %fpsr,(%a2)+
 fmove.l %fpiar,%a3
 move.l %a3,(%a2)+
 fmove.l #0xFFFFFFFF,%fpcr
 fmove.l %fpcr,(%a2)+
)").stop, CpuStop::Trap15);
  const uint32_t expected[] = {0x0000FFF0, 0x0FFFFFF8, 0x12345678, 0x30F4, 0x320C, 0x01000000, 0x400, 0xFFF0};
  for (int i = 0; i < 8; i++) EXPECT_EQ(long_at(RESULTS + 4 * i), expected[i]) << "result " << i;
  const uint32_t stored[] = {0x10, 0x08000000, 0x2000};
  for (int i = 0; i < 3; i++) EXPECT_EQ(long_at(0x30F4 + 4 * i), stored[i]) << "FMOVEM out " << i;
  EXPECT_EQ(long_at(0x3300), 0x20u);
  EXPECT_EQ(long_at(0x3304), 0x400u);
}

TEST_F(Fpu68881, MoveMultipleDataRegistersKeepsFp0First) {
  ASSERT_EQ(run(R"(
 fmove.l #1,%fp0
 fmove.l #2,%fp2
 fmove.l #3,%fp7
 lea 0x3100,%a0
 fmovem.x %fp0/%fp2/%fp7,-(%a0)
 move.l %a0,(%a2)+
 fmovem.x (%a0)+,%fp3-%fp5
 move.l %a0,(%a2)+
 moveq #0x24,%d1                  | FP2 and FP5 in a control-mode list
 lea 0x3200,%a1
 fmovem.x %d1,(%a1)
)").stop, CpuStop::Trap15);
  EXPECT_EQ(long_at(RESULTS), 0x3100u - 36);
  EXPECT_EQ(long_at(RESULTS + 4), 0x3100u);
  const uint32_t ones[] = {0x3FFF0000, 0x40000000, 0x40000000};   // 1, 2, 3 in order
  for (int i = 0; i < 3; i++) EXPECT_EQ(long_at(0x3100 - 36 + 12 * i), ones[i]) << i;
  CpuContext x = context();
  EXPECT_EQ(be32(x.fp[3]), 0x3FFF0000u);
  EXPECT_EQ(be32(x.fp[5] + 4), 0xC0000000u) << "FP5 = 3";
  EXPECT_EQ(long_at(0x3200), 0x40000000u) << "FP2 first";
  EXPECT_EQ(long_at(0x3204), 0x80000000u);
  EXPECT_EQ(long_at(0x320C), 0x40000000u) << "FP5";
  EXPECT_EQ(long_at(0x3210), 0xC0000000u);
}

// FPIAR holds the address of the last arithmetic instruction (FMOVE in and
// out included); control-register moves, FMOVEM and conditionals leave it.
TEST_F(Fpu68881, FpiarFollowsTheArithmeticInstructions) {
  ASSERT_EQ(run(R"(
 fmove.l #7,%fpiar
 fmove.l %fpiar,(%a2)+
i1: fadd.l #1,%fp0
 fmovem.x %fp0,-(%sp)
 fmovem.l %fpcr/%fpsr,-(%sp)
 fbeq 1f
1: fmove.l %fpiar,(%a2)+
i2: fmove.l %fp0,%d0
 fmove.l %fpiar,%d1
 move.l %d1,(%a2)+
)").stop, CpuStop::Trap15);
  EXPECT_EQ(long_at(RESULTS), 7u);
  EXPECT_EQ(long_at(RESULTS + 4), label_address("i1"));
  EXPECT_EQ(long_at(RESULTS + 8), label_address("i2"));
  EXPECT_EQ(context().fpiar, label_address("i2")) << "the debugger sees the program's FPIAR";
  CpuContext x = context();
  x.fpiar = 0x00ABCDEF;
  x.pc = label_address("i2") + 4;
  cpu_set_context(cpu, x);
  ASSERT_EQ(cpu_step(cpu).stop, CpuStop::Step);
  EXPECT_EQ(context().d[1], 0x00ABCDEFu) << "and the program the debugger's";
}

// An exception enabled in the FPCR is taken at the next floating-point
// instruction, before it starts: a format $0 frame with that instruction's
// address, through vectors 48 to 54. BSUN is taken at the conditional itself.
TEST_F(Fpu68881, EnabledExceptionsThroughTheirVectors) {
  struct Case {
    const char* name;
    uint32_t enable;
    const char* code;
    int vector;   // 0: none
  };
  const Case cases[] = {
      {"DZ", 0x0400, " fmove.l #1,%fp0\n fdiv.l #0,%fp0", 50},
      {"INEX2", 0x0200, " fmove.l #1,%fp0\n fdiv.l #3,%fp0", 49},
      {"INEX1", 0x0100, " fmove.p tenth(%pc),%fp0", 49},
      {"OVFL", 0x1000, " fmove.x max(%pc),%fp0\n fmul.l #2,%fp0", 53},
      {"UNFL", 0x0800, " fmove.x minnorm(%pc),%fp0\n fdiv.l #2,%fp0", 51},
      {"OPERR", 0x2000, " fmove.l #-1,%fp0\n fsqrt.x %fp0", 52},
      {"SNAN", 0x4000, " fmove.x snan(%pc),%fp0", 54},
      {"OVFL over INEX2", 0x1200, " fmove.x max(%pc),%fp0\n fmul.l #2,%fp0", 53},
      {"DZ disabled", 0xFB00, " fmove.l #1,%fp0\n fdiv.l #0,%fp0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string code = std::string(DATA) + " fmove.l #" + std::to_string(c.enable) + ",%fpcr\n" + c.code +
                       "\n moveq #1,%d3\nat: fnop\n fmove.l %fpsr,%d4\n bra.w done\n"
                       "handler: move.w 6(%sp),(%a2)+\n move.l 2(%sp),(%a2)+\n fsave -(%sp)\n"
                       " move.l (%sp),(%a2)+\n move.l 24(%sp),(%a2)+\n frestore (%sp)+\n"
                       " fmove.l #0,%fpcr\n rte\ndone:";
    ASSERT_EQ(run(code).stop, CpuStop::Trap15);
    if (!c.vector) {
      EXPECT_EQ(long_at(RESULTS), 0u) << "no exception";
      continue;
    }
    EXPECT_EQ(long_at(RESULTS) >> 16, uint32_t(c.vector * 4)) << "format $0, the vector's offset";
    EXPECT_EQ(long_at(RESULTS + 2), label_address("at")) << "the instruction that was to start";
    EXPECT_EQ(long_at(RESULTS + 6), 0x1F180000u) << "the idle frame of the handler's FSAVE";
    EXPECT_EQ(long_at(RESULTS + 10), 0x08000000u) << "reported: no longer pending";
    EXPECT_EQ(long_at(RESULTS + 14), 0u) << "one exception only";
  }
  std::string bsun = " fmove.l #0x8000,%fpcr\n fmove.x snan(%pc),%fp0\nat: fbgt 1f\n1: fboge 2f\n2:\n"
                     " bra.w done\nhandler: move.w 6(%sp),(%a2)+\n move.l 2(%sp),(%a2)+\n"
                     " fmove.l %fpsr,(%a2)+\n fmove.l #0,%fpcr\n rte\ndone:";
  ASSERT_EQ(run(std::string(DATA) + bsun).stop, CpuStop::Trap15);
  EXPECT_EQ(long_at(RESULTS) >> 16, 48u * 4);
  EXPECT_EQ(long_at(RESULTS + 2), label_address("at"));
  EXPECT_EQ(long_at(RESULTS + 6), 0x01008080u) << "NaN, BSUN alone in the exception byte, IOP";
  EXPECT_EQ(long_at(RESULTS + 10), 0u) << "the IEEE-aware predicate does not signal";
}

// FMOVE to memory or a data register takes its enabled exception at once,
// with the 68020's coprocessor mid-instruction frame (format $9): the next
// instruction's address, the FMOVE's address, four words of internal state.
// The destination is written first, as with the exception disabled.
TEST_F(Fpu68881, MoveOutTakesItsExceptionMidInstruction) {
  ASSERT_EQ(run(R"(
 fmove.s #0r3e9,%fp0
 fmove.l #0x2000,%fpcr
 moveq #5,%d0
at: fmove.l %fp0,%d0
after: move.l %d0,(%a2)+
 move.l %sp,(%a2)+
 bra.w done
handler:
 lea -20(%a2),%a3
 move.l (%sp),(%a3)+
 move.l 4(%sp),(%a3)+
 move.l 8(%sp),(%a3)+
 move.l 12(%sp),(%a3)+
 move.l 16(%sp),(%a3)+
 fmove.l #0,%fpcr
 rte
done:
)").stop, CpuStop::Trap15);
  // The handler's copy of the frame lies just below RESULTS.
  uint32_t f = RESULTS - 20;
  EXPECT_EQ(long_at(f) >> 16, 0x2700u) << "SR";
  EXPECT_EQ((long_at(f) << 16) | (long_at(f + 4) >> 16), label_address("after")) << "PC";
  EXPECT_EQ(long_at(f + 4) & 0xFFFF, 0x9000u | 52 * 4) << "format $9, OPERR";
  EXPECT_EQ(long_at(f + 8), label_address("at")) << "the instruction's address";
  EXPECT_EQ(long_at(f + 12), 0u);
  EXPECT_EQ(long_at(f + 16), 0u);
  EXPECT_EQ(long_at(RESULTS), 0x7FFFFFFFu) << "D0 written";
  EXPECT_EQ(long_at(RESULTS + 4), STACK) << "RTE took the 10 words off";
}

// Coprocessor words with a predicate from 32 to 63 would crash the model's
// translator; inside straight-line code, in a filled range and stored by the
// 68881 itself they are F-line exceptions at their address, as on a 68881.
TEST_F(Fpu68881, InvalidPredicatesAreLineFNotACrash) {
  struct Case { const char* name; const char* code; };
  const Case cases[] = {
      {"FBcc", " moveq #1,%d0\nat: .word 0xF2BA,0x0002\n nop"},
      {"FScc", " moveq #1,%d0\nat: .word 0xF240,0x0020\n nop"},
      {"FTRAPcc", " moveq #1,%d0\nat: .word 0xF27C,0x0030\n nop"},
      {"stored", " move.l #0xF2E0F2E0,%d0\n fmove.s %d0,%fp0\n fmove.s %fp0,at\n bra.s at\n nop\nat: nop\n nop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CpuResult r = run(c.code);
    EXPECT_EQ(r.stop, CpuStop::Exception);
    EXPECT_EQ(r.vector, 11);
    EXPECT_EQ(cpu_pc(cpu), label_address("at"));
  }
  cpu_fill(cpu, 0x5000, 0x50FF, 0xF2);
  CpuResult r = run(" jmp 0x5000");
  EXPECT_EQ(r.vector, 11) << "a filled range";
  EXPECT_EQ(cpu_pc(cpu), 0x5000u);
}

// No memory under an operand is a bus error at the instruction, which then
// has changed nothing: not the register, not the address register.
TEST_F(Fpu68881, BusErrorLeavesTheInstructionUndone) {
  CpuResult r = run(R"(
 fmove.l #5,%fp0
 move.l #0x20000000,%a0
at: fadd.l (%a0)+,%fp0
)");
  EXPECT_EQ(r.stop, CpuStop::Exception);
  EXPECT_EQ(r.vector, 2);
  EXPECT_EQ(r.fault_address, 0x20000000u);
  EXPECT_EQ(cpu_pc(cpu), label_address("at"));
  CpuContext x = context();
  EXPECT_EQ(x.a[0], 0x20000000u);
  EXPECT_EQ(be32(x.fp[0] + 4), 0xA0000000u) << "FP0 still 5";
  r = run(" move.l #0x20000000,%a1\nat: fmovem.x %fp0-%fp1,-(%a1)");
  EXPECT_EQ(r.vector, 2);
  EXPECT_EQ(context().a[1], 0x20000000u);
}

// An interrupt handler's FSAVE takes a pending exception with the frame, so
// that its own floating-point code runs clear of it, and FRESTORE brings it
// back for the next instruction of the program.
TEST_F(Fpu68881, PendingExceptionTravelsWithTheStateFrame) {
  ASSERT_EQ(run(R"(
 fmove.l #0x0400,%fpcr
 fmove.l #1,%fp0
 fdiv.l #0,%fp0
 fsave -(%sp)
 move.l 24(%sp),(%a2)+
 fmove.l #2,%fp1
 fnop
 frestore (%sp)+
 move.l #0x11111111,(%a2)+
at: fnop
 bra.w done
handler:
 move.w 6(%sp),(%a2)+
 move.l 2(%sp),(%a2)+
 rte
done:
)").stop, CpuStop::Trap15);
  EXPECT_EQ(long_at(RESULTS) & 0x08000000, 0u) << "BIU flags: pending";
  EXPECT_EQ(long_at(RESULTS + 4), 0x11111111u) << "nothing taken before the FRESTORE";
  EXPECT_EQ(long_at(RESULTS + 8) >> 16, 50u * 4) << "DZ, at the next instruction";
  EXPECT_EQ(long_at(RESULTS + 10), label_address("at"));
}

// The conditional predicates of FScc over the four kinds of result, as the
// manual's table defines them; the IEEE-aware and the signalling form of
// each agree, and only the signalling ones set BSUN on a NaN.
TEST_F(Fpu68881, PredicatesOverTheConditionCodes) {
  struct Case {
    const char* predicate;
    const char* expected;   // for 1, 0, -1, NaN
  };
  const Case cases[] = {
      {"f", "0000"},    {"eq", "0100"},  {"ogt", "1000"}, {"oge", "1100"}, {"olt", "0010"},
      {"ole", "0110"},  {"ogl", "1010"}, {"or", "1110"},  {"un", "0001"},  {"ueq", "0101"},
      {"ugt", "1001"},  {"uge", "1101"}, {"ult", "0011"}, {"ule", "0111"}, {"ne", "1011"},
      {"t", "1111"},    {"sf", "0000"},  {"seq", "0100"}, {"gt", "1000"},  {"ge", "1100"},
      {"lt", "0010"},   {"le", "0110"},  {"gl", "1010"},  {"gle", "1110"}, {"ngle", "0001"},
      {"ngl", "0101"},  {"nle", "1001"}, {"nlt", "1101"}, {"nge", "0011"}, {"ngt", "0111"},
      {"sne", "1011"},  {"st", "1111"},
  };
  std::string code = std::string(DATA);
  const char* values[] = {" fmove.l #1,%fp0", " fmove.l #0,%fp0", " fmove.l #-1,%fp0",
                          " fmove.x snan(%pc),%fp0\n fmove.l #0x01000000,%fpsr"};
  for (const char* v : values) {
    code += std::string(v) + "\n";
    for (const Case& c : cases) code += std::string(" fs") + c.predicate + " (%a2)+\n fmove.l %fpsr,%d1\n move.b %d1,(%a2)+\n"
                                         " lsr.w #8,%d1\n move.b %d1,(%a2)+\n";
  }
  ASSERT_EQ(run(code).stop, CpuStop::Trap15);
  for (int v = 0; v < 4; v++) {
    for (int i = 0; i < 32; i++) {
      uint32_t at = RESULTS + 3 * (32 * v + i);
      uint8_t b[3];
      cpu_read(cpu, at, b, 3);
      EXPECT_EQ(b[0], cases[i].expected[v] == '1' ? 0xFF : 0x00) << "fs" << cases[i].predicate << " value " << v;
      bool bsun = v == 3 && i >= 16;
      EXPECT_EQ(b[2] & 0x80, bsun ? 0x80 : 0) << "BSUN, fs" << cases[i].predicate << " value " << v;
      EXPECT_EQ(b[1] & 0x80, bsun ? 0x80 : 0) << "IOP, fs" << cases[i].predicate << " value " << v;
    }
  }
}

// FSAVE and FRESTORE: the null frame while the 68881 is in its reset state,
// the idle frame ($1F, $18 bytes) once it has run, in supervisor mode only.
TEST_F(Fpu68881, StateFramesNullAndIdle) {
  ASSERT_EQ(run(R"(
 frestore null(%pc)
 move.l %sp,%d6
 fsave -(%sp)
 move.l %d6,%d0
 sub.l %sp,%d0
 move.l %d0,(%a2)+
 move.l (%sp)+,(%a2)+
 move.l #-1,(%a2)
 fsave (%a2)
 lea 4(%a2),%a2
 fmovem.l %fpcr/%fpsr/%fpiar,(%a2)
 lea 12(%a2),%a2
 fmove.x %fp3,(%a2)
 lea 12(%a2),%a2
 fmove.l #2,%fp1
 fsave -(%sp)
 move.l %d6,%d0
 sub.l %sp,%d0
 move.l %d0,(%a2)+
 move.l (%sp),(%a2)+
 move.l 24(%sp),(%a2)+
 fmove.l #5,%fp1
 frestore (%sp)+
 move.l %sp,(%a2)+
 bra.w 1f
null: .long 0
1:
)").stop, CpuStop::Trap15);
  const uint32_t expected[] = {
      4, 0,                                     // null frame: one long word
      0,                                        // FSAVE to memory: null again
      0, 0, 0,                                  // reset: FPCR, FPSR, FPIAR zero
      0x7FFF0000, 0xFFFFFFFF, 0xFFFFFFFF,       // and nonsignalling NaNs
      28, 0x1F180000, 0x08000000,               // idle: version, size, BIU flags
      STACK,
  };
  for (int i = 0; i < int(std::size(expected)); i++)
    EXPECT_EQ(long_at(RESULTS + 4 * i), expected[i]) << "long " << i << std::hex << " " << long_at(RESULTS + 4 * i);
  EXPECT_EQ(be32(context().fp[1] + 4), 0xA0000000u) << "FP1 = 5: FRESTORE leaves the registers";

  EXPECT_EQ(run(" fsave -(%sp)", 0x0000).vector, 8) << "privileged";
  CpuResult r = run(" lea 0x3100,%a0\n move.l #0x12340000,(%a0)\nat: frestore (%a0)");
  EXPECT_EQ(r.vector, 14) << "a frame it does not know";
  EXPECT_EQ(cpu_pc(cpu), label_address("at"));
}

// An operating system's context switch: save, clobber, restore.
TEST_F(Fpu68881, ContextSwitchRoundTrip) {
  ASSERT_EQ(run(R"(
 fmove.l #0x30,%fpcr
 fmove.l #1,%fp0
 fdiv.l #3,%fp0
 fmove.l #-7,%fp6
 fsave -(%sp)
 fmovem.x %fp0-%fp7,-(%sp)
 fmovem.l %fpcr/%fpsr/%fpiar,-(%sp)
 frestore null(%pc)
 fmovem.l (%sp)+,%fpcr/%fpsr/%fpiar
 fmovem.x (%sp)+,%fp0-%fp7
 frestore (%sp)+
 move.l %sp,(%a2)+
 fmove.l %fpcr,(%a2)+
 fmove.l %fpsr,(%a2)+
 fmove.x %fp0,(%a2)+
 fmove.l %fp6,(%a2)+
 bra.w 1f
null: .long 0
1:
)").stop, CpuStop::Trap15);
  EXPECT_EQ(long_at(RESULTS), STACK);
  EXPECT_EQ(long_at(RESULTS + 4), 0x30u);
  EXPECT_EQ(long_at(RESULTS + 8), 0x08000008u) << "as after FMOVE.L #-7";
  EXPECT_EQ(hex(extended_at(RESULTS + 12)), hex({0x3FFD0000, 0xAAAAAAAA, 0xAAAAAAAB}));
  EXPECT_EQ(long_at(RESULTS + 24), uint32_t(-7));
}

// FETOXM1: e^x - 1, accurate where x is tiny.
TEST_F(Fpu68881, Etoxm1) {
  ASSERT_EQ(run(R"(
 fmove.l #1,%fp0
 fetoxm1.x %fp0
 fmove.x %fp0,(%a2)
 fmove.s #0r1e-30,%fp1
 fetoxm1.x %fp1,%fp2
 fdiv.x %fp1,%fp2
 fmove.x %fp2,12(%a2)
 fmove.l #0,%fp3
 fsub.l #100000,%fp3
 fetoxm1.x %fp3
 fmove.x %fp3,24(%a2)
)").stop, CpuStop::Trap15);
  // e - 1 = 1.b7e151628aed2a6abf7158809cf4f3c7... (hexadecimal)
  Extended e = extended_at(RESULTS);
  EXPECT_EQ(e[0], 0x3FFF0000u);
  EXPECT_EQ(e[1], 0xDBF0A8B1u);
  EXPECT_NEAR(double(e[2]), double(0x45769535u), 1.0) << "within an ulp";
  EXPECT_EQ(hex(extended_at(RESULTS + 12)), hex({0x3FFF0000, 0x80000000, 0})) << "(e^x - 1)/x = 1 for x = 1e-30";
  EXPECT_EQ(hex(extended_at(RESULTS + 24)), hex({0xBFFF0000, 0x80000000, 0})) << "-1 for a large negative x";
}

// The packed decimal real: SM, SE, the three exponent digits, the integer
// digit and sixteen fraction digits; k-factor static or in a data register.
TEST_F(Fpu68881, PackedDecimalInAndOut) {
  ASSERT_EQ(run(R"(
 bra.w 1f
p15: .long 0x00000001,0x50000000,0
pneg: .long 0x80030001,0x23450000,0
psmall: .long 0x40030001,0x23000000,0
1:
 fmove.p p15(%pc),%fp0
 fmove.x %fp0,(%a2)+
 fmove.p pneg(%pc),%fp1
 fmove.x %fp1,(%a2)+
 fmove.p psmall(%pc),%fp2
 fmovecr #0,%fp3
 fmove.p %fp3,(%a2){#5}
 fmove.l %fpsr,12(%a2)
 lea 16(%a2),%a2
 fmove.s #0r1234.5678,%fp4
 fmove.p %fp4,(%a2){#-3}
 lea 12(%a2),%a2
 moveq #2,%d0
 move.l #0xFFFFFFFF,(%a2)
 move.l #0xFFFFFFFF,4(%a2)
 move.l #0xFFFFFFFF,8(%a2)
 fmove.p %fp4,(%a2){%d0}
 lea 12(%a2),%a2
 fmove.p %fp2,(%a2){#3}
 fmove.l %fpsr,12(%a2)
 lea 16(%a2),%a2
 fmove.p %fp3,(%a2){#18}
 fmove.l %fpsr,12(%a2)
 lea 16(%a2),%a2
 fmove.l #1,%fp5
 fmove.p %fp5,(%a2){#4}
 fmove.l %fpsr,12(%a2)
)").stop, CpuStop::Trap15);
  EXPECT_EQ(hex(extended_at(RESULTS)), hex({0x3FFF0000, 0xC0000000, 0})) << "1.5";
  EXPECT_EQ(hex(extended_at(RESULTS + 12)), hex({0xC0090000, 0x9A500000, 0})) << "-1.2345E+3";
  uint32_t p = RESULTS + 24;
  EXPECT_EQ(hex(extended_at(p)), hex({0x00000003, 0x14160000, 0})) << "pi, 5 digits";
  EXPECT_EQ(long_at(p + 12), 0x00000208u) << "inexact";
  p += 16;
  // 1234.5678 as a single is 1234.5677490234375: three digits after the point.
  EXPECT_EQ(hex(extended_at(p)), hex({0x00030001, 0x23456800, 0})) << "k = -3";
  p += 12;
  EXPECT_EQ(hex(extended_at(p)), hex({0x00030001, 0x20000000, 0})) << "k = 2 from D0, all 12 bytes";
  p += 12;
  EXPECT_EQ(hex(extended_at(p)), hex({0x40030001, 0x23000000, 0})) << "1.23E-3";
  EXPECT_EQ(long_at(p + 12) & 0xFF00, 0x0200u);
  p += 16;
  EXPECT_EQ(hex(extended_at(p)), hex({0x00000003, 0x14159265, 0x35897932})) << "k = 18: 17 digits";
  EXPECT_EQ(long_at(p + 12) & 0xFF00, 0x2200u) << "OPERR";
  p += 16;
  EXPECT_EQ(hex(extended_at(p)), hex({0x00000001, 0, 0})) << "1.000";
  EXPECT_EQ(long_at(p + 12) & 0xFF00, 0u) << "exact";
}

}  // namespace

namespace {

// Floating-point instructions in a loop that runs translated: each is met at
// a stop of the model and carried out by the board, and a breakpoint on one
// still stops before it.
TEST_F(Fpu68881, LoopsWithCoprocessorWordsRunAndStop) {
  ASSERT_EQ(run(R"(
 move.l #1000,%d1
 fmove.l #0,%fp0
 fmove.l #0,%fp1
loop: addq.l #1,%d0
 fadd.l #1,%fp0
second: fadd.x %fp0,%fp1
 subq.l #1,%d1
 bne.s loop
 fmove.l %fp0,(%a2)+
 fmove.l %fp1,(%a2)+
 move.l %d0,(%a2)+
)").stop, CpuStop::Trap15);
  EXPECT_EQ(long_at(RESULTS), 1000u);
  EXPECT_EQ(long_at(RESULTS + 4), 500500u) << "1 + 2 + ... + 1000";
  EXPECT_EQ(long_at(RESULTS + 8), 1000u);

  // Again, with a breakpoint on the second FADD: it stops there before it runs.
  CpuContext x = context();
  x.pc = ORG;
  cpu_set_context(cpu, x);
  uint32_t at = label_address("second");
  for (int pass = 1; pass <= 3; pass++) {
    CpuResult r;
    do r = cpu_run(cpu, &at, 1, nullptr, 100000);
    while (r.stop == CpuStop::Slice);
    ASSERT_EQ(r.stop, CpuStop::Breakpoint);
    ASSERT_EQ(cpu_pc(cpu), at);
    EXPECT_EQ(context().d[0], 1000u + pass);
  }
  // A loop of coprocessor words alone still ends each slice and can be abandoned.
  ASSERT_EQ(run(" bra.w skip\nforever: fbt forever\nskip:").stop, CpuStop::Trap15);
  cpu_set_pc(cpu, label_address("forever"));
  std::atomic<bool> abandon{false};
  EXPECT_EQ(cpu_run(cpu, nullptr, 0, &abandon, 1000).stop, CpuStop::Slice);
  abandon = true;
  EXPECT_EQ(cpu_run(cpu, nullptr, 0, &abandon, 1000).stop, CpuStop::Abandoned);
  EXPECT_EQ(cpu_pc(cpu), label_address("forever"));

  // The same addresses, now integer code: nothing stops there any more.
  ASSERT_EQ(run(" moveq #0,%d0\n moveq #0,%d0\n moveq #0,%d0\n moveq #0,%d0\n moveq #7,%d0\n"
                " moveq #0,%d0\n moveq #0,%d0\n move.l #0x77,(%a2)").stop, CpuStop::Trap15);
  EXPECT_EQ(long_at(RESULTS), 0x77u);
}

// Coprocessor words the model translates in a block are never run by it (its
// own FADD would leave the board's FP0 as it was): one inside another
// instruction's immediate, one after integer code in a block, and ones the
// program stores ahead of itself (past a branch: straight on, the 68020 may
// have fetched the old words), also over a block that has run before.
TEST_F(Fpu68881, CoprocessorWordsInTranslatedBlocksRunOnTheBoard) {
  struct Case {
    const char* name;
    const char* body;   // FP0 0 and FP1 1 before it; FP0 and D3 are stored after
    uint32_t fp0, d3;
  };
  const Case cases[] = {
      {"inside an immediate",
       " moveq #0,%d3\n move.l #300,%d1\nlp: move.l #0xF2000422,%d0\n add.l %d0,%d3\n subq.l #1,%d1\n bne.s lp",
       0, 300u * 0xF2000422u},
      {"after integer code",
       " moveq #0,%d3\n move.l #300,%d1\n bra.w lp\nlp: addq.l #2,%d3\n fadd.x %fp1,%fp0\n subq.l #1,%d1\n bne.s lp",
       300, 600},
      {"stored ahead", " moveq #5,%d3\n lea at,%a0\n move.l #0xF2000422,(%a0)\n bra.s at\n nop\nat: nop\n nop", 1, 5},
      {"stored over a block that ran",
       " moveq #1,%d2\n moveq #0,%d3\n lea at,%a0\nat: nop\n nop\n addq.l #1,%d3\n move.l #0xF2000422,(%a0)\n"
       " dbra %d2,at",
       1, 2},
  };
  for (const Case& c : cases) {
    std::string body = std::string(" fmove.l #0,%fp0\n fmove.l #1,%fp1\n") + c.body +
                       "\n fmove.l %fp0,(%a2)+\n move.l %d3,(%a2)+";
    ASSERT_EQ(run(body).stop, CpuStop::Trap15) << c.name;
    EXPECT_EQ(long_at(RESULTS), c.fp0) << c.name;
    EXPECT_EQ(long_at(RESULTS + 4), c.d3) << c.name;
  }
}

// C with doubles as Debian's m68k compiler builds it for the 68881, run on the
// board, against the same C on the host. The 68881 keeps intermediate results
// in extended precision, so the figures agree to the last few bits only.
#define SAME_C                                                                  \
  static double newton_sqrt(double x) {                                         \
    double r = x;                                                               \
    for (int i = 0; i < 40; i++) r = 0.5 * (r + x / r);                         \
    return r;                                                                   \
  }                                                                             \
  __attribute__((noinline)) double poly(double x, float y) {                    \
    return ((x * 3.25 - 1.5) * x + y) / (x + 2.0);                              \
  }                                                                             \
  __attribute__((noinline)) void compute(double* out, double v) {               \
    out[0] = newton_sqrt(v);                                                    \
    out[1] = poly(v * 1.5, (float)v / 3.0f);                                    \
    out[2] = (double)(int)(v * 12345.678);                                      \
    out[3] = v < 3.0 ? -v : v * v;                                              \
    out[4] = (double)(short)(v * -1000.25);                                     \
    out[5] = v / 7.0 * 7.0 - v;                                                 \
    int n = 0;                                                                  \
    for (double d = v; d > 1e-300; d *= 0.001) n++;                             \
    out[6] = n;                                                                 \
    out[7] = v == 2.0 ? 1.0 : 0.0;                                              \
  }

namespace host {
SAME_C
}

TEST_F(Fpu68881, CompiledFloatingPointMatchesTheHost) {
  CpuResult r = run_compiled(
      cpu, C_SOURCE_TEXT(SAME_C) "\ndouble results[8];\n"
                                 "void _start(void) { volatile double v = 2.0; compute(results, v);"
                                 " __asm__ volatile(\"trap #15\"); }\n",
      STACK);
  ASSERT_EQ(r.stop, CpuStop::Trap15) << "vector " << r.vector << " at " << std::hex << cpu_pc(cpu);
  double expected[8];
  volatile double v = 2.0;
  host::compute(expected, v);
  for (int i = 0; i < 8; i++) {
    uint32_t at = label_address("results") + 8 * i;
    uint64_t bits = uint64_t(long_at(at)) << 32 | long_at(at + 4);
    double got;
    std::memcpy(&got, &bits, 8);
    EXPECT_NEAR(got, expected[i], std::fabs(expected[i]) * 1e-14 + 1e-15) << "result " << i;
  }
}

// Random coprocessor words with random extension words and registers, a fixed
// number of them: whatever they ask, the board ends each in a stop of its
// own, under the sanitizers without a report.
TEST_F(Fpu68881, RandomCoprocessorWordsNeverHurtTheHost) {
  std::mt19937 random(68881);
  std::vector<uint8_t> code(0x4000);
  int executed = 0;
  for (int round = 0; round < 2000; round++) {
    for (size_t i = 0; i < code.size(); i += 2) {
      uint16_t w = uint16_t(random());
      if (i % 8 == 0) w = uint16_t(0xF200 | (w & 0x1FF));
      put16(&code[i], w);
    }
    cpu_write(cpu, ORG, code.data(), uint32_t(code.size()));
    CpuContext x = context();
    for (int i = 0; i < 8; i++) {
      x.d[i] = uint32_t(random());
      x.a[i] = i % 2 ? ORG + uint32_t(random() % code.size()) : uint32_t(random());
      for (int b = 0; b < 12; b++) x.fp[i][b] = uint8_t(random());
    }
    x.fpcr = uint32_t(random());
    x.fpsr = uint32_t(random());
    x.sr = uint16_t(0x2700 | (random() & 0x1F));
    x.pc = ORG + uint32_t(random() % code.size()) / 8 * 8;
    cpu_set_context(cpu, x);
    // Only the coprocessor's words: what the model does with the rest is not
    // in question here.
    for (int step = 0; step < 20 && (cpu_read_byte(cpu, cpu_pc(cpu)) & 0xFE) == 0xF2; step++) {
      CpuResult r = cpu_step(cpu);
      ASSERT_LE(int(r.stop), int(CpuStop::Halted));
      if (r.stop != CpuStop::Step) break;
      executed++;
    }
  }
  EXPECT_GT(executed, 300);
}

}  // namespace
