// The board's processor interface, checked against unicorn running the same
// code freely with no hooks, and against what a 68020 does.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "cpu_fixture.h"

namespace {

// Straight-line code whose every instruction sets the flags in its own way;
// d7 is left free for the reference run.
const char* FLAG_PROGRAM = R"(
 moveq #-1,%d0
 moveq #1,%d1
 add.l %d1,%d0
 addx.l %d1,%d2
 sub.w #3,%d1
 cmp.l %d1,%d0
 neg.b %d1
 move.l #0x7fffffff,%d3
 addq.l #1,%d3
 subx.l %d0,%d3
 asl.l #1,%d3
 roxr.w #3,%d3
 lsr.l #4,%d1
 tst.w %d0
 btst #5,%d3
 mulu.w #1000,%d1
 divs.w #7,%d1
 bfffo %d3{#4:#12},%d4
 bftst %d1{#0:#32}
 lea 0x2100,%a0
 cas.l %d0,%d1,(%a0)
 lea 0x2000,%a0
 lea 0x2000,%a1
 move.l %d3,(%a0)+
 cmpm.l (%a0)+,(%a1)+
 and.b #0x80,%d3
 ext.l %d3
 not.l %d4
 abcd %d0,%d1
 sbcd %d1,%d2
 rol.l #7,%d4
 extb.l %d4
 muls.l %d4,%d5:%d6
 eori #0x1f,%ccr
 bcs.s 1f
 moveq #9,%d0
1: tas %d1
 nop
end: nop
)";

TEST_F(CpuFixture, SteppingMatchesFreeRunningAfterEveryInstruction) {
  std::vector<uint8_t> code = assemble(FLAG_PROGRAM, ORG);
  load(FLAG_PROGRAM);
  uint32_t end = label_address("end");
  for (int k = 0; cpu_pc(cpu) != end; k++) {
    ASSERT_LT(k, 60);
    ASSERT_EQ(cpu_step(cpu).stop, CpuStop::Step) << "step " << k;
    CpuContext stepped = context();

    // Reference: unicorn with no hooks runs from the start to where the step
    // ended, with the instruction there replaced by MOVE CCR,D7.
    uc_engine* uc;
    ASSERT_EQ(uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &uc), UC_ERR_OK);
    uc_ctl_set_cpu_model(uc, UC_CPU_M68K_M68020);
    uc_mem_map(uc, 0, 0x100000, UC_PROT_ALL);
    std::vector<uint8_t> patched = code;
    uint32_t at = stepped.pc - ORG;
    ASSERT_LT(at + 1, patched.size());
    patched[at] = 0x42;
    patched[at + 1] = 0xC7;
    uc_mem_write(uc, ORG, patched.data(), patched.size());
    uint32_t sr = 0x2700, sp = STACK;
    uc_reg_write(uc, UC_M68K_REG_SR, &sr);
    uc_reg_write(uc, UC_M68K_REG_A7, &sp);
    ASSERT_EQ(uc_emu_start(uc, ORG, stepped.pc + 2, 0, 0), UC_ERR_OK);
    uint32_t v;
    for (int i = 0; i < 7; i++) {
      uc_reg_read(uc, UC_M68K_REG_D0 + i, &v);
      EXPECT_EQ(stepped.d[i], v) << "D" << i << " after step " << k;
    }
    for (int i = 0; i < 8; i++) {
      uc_reg_read(uc, UC_M68K_REG_A0 + i, &v);
      EXPECT_EQ(stepped.a[i], v) << "A" << i << " after step " << k;
    }
    uc_reg_read(uc, UC_M68K_REG_D7, &v);
    EXPECT_EQ(stepped.sr & 0x1F, v & 0x1F) << "CCR after step " << k << " at " << std::hex << stepped.pc;
    uc_close(uc);
  }
}

TEST_F(CpuFixture, RunToBreakpointsStopsOnEachAndGoesOnFromOne) {
  load(R"(
 moveq #0,%d0
 moveq #0,%d1
loop: addq.l #1,%d0
 cmp.l #5,%d0
here: bne.s loop
 move.l #0x55,%d1
there: addq.l #2,%d1
 trap #15
)");
  uint32_t loop = label_address("loop"), here = label_address("here"), there = label_address("there");
  for (uint32_t expected = 1; expected <= 5; expected++) {
    ASSERT_EQ(run_to({here, there}).stop, CpuStop::Breakpoint);
    EXPECT_EQ(cpu_pc(cpu), here);
    CpuContext x = context();
    EXPECT_EQ(x.d[0], expected);
    EXPECT_EQ((x.sr & 0x04) != 0, expected == 5) << "Z";
  }
  ASSERT_EQ(run_to({here, there, loop}).stop, CpuStop::Breakpoint);
  EXPECT_EQ(cpu_pc(cpu), there);
  EXPECT_EQ(context().d[1], 0x55u);
  EXPECT_EQ(run_to({here, there}).stop, CpuStop::Trap15);
  EXPECT_EQ(context().d[1], 0x57u);
  EXPECT_EQ(cpu_pc(cpu), there + 4);   // past the TRAP, as stacked
}

TEST_F(CpuFixture, StepOverTakenBranchStopsAtTargetBeforeItRuns) {
  load(R"(
 bra.s far
 moveq #1,%d0
far: moveq #2,%d1
 moveq #3,%d2
)");
  EXPECT_EQ(cpu_step(cpu).stop, CpuStop::Step);
  EXPECT_EQ(cpu_pc(cpu), label_address("far"));
  EXPECT_EQ(context().d[1], 0u);
  EXPECT_EQ(cpu_step(cpu).stop, CpuStop::Step);
  EXPECT_EQ(context().d[1], 2u);
  EXPECT_EQ(context().d[2], 0u);
}

// Exceptions go through the program's own handlers and come back with RTE,
// with the frame a 68020 stacks and the condition codes kept.
TEST_F(CpuFixture, ExceptionsThroughUserHandlersAndRte) {
  load(R"(
 move.l #handler,%d0
 lea 0x14,%a0
 move.l %d0,(%a0)+        | division by zero
 move.l %d0,(%a0)+        | CHK
 move.l %d0,(%a0)+        | TRAPV
 lea 0x8c,%a0
 move.l %d0,(%a0)         | TRAP #3
 lea 0x10,%a0
 move.l %d0,(%a0)         | illegal instruction
 move.l %d0,0x20          | privilege violation
 lea 0x3000,%a2
 moveq #0,%d1
 move #0x15,%ccr
t0: trap #3
t0n: move.w %ccr,%d4
d0: divu.w %d1,%d0
d0n: moveq #5,%d1
c0: chk.w #2,%d1
c0n: move #2,%ccr
v0: trapv
v0n: move #0,%ccr
 trapv
i0: .short 0x4afc
 move.l #0x6000,%a0
 move.l %a0,%usp
 move #0x0000,%sr         | to user mode
p0: move #0x2700,%sr
 trap #15
handler:
 move.l 2(%sp),(%a2)+     | stacked PC
 move.w 6(%sp),(%a2)+     | format and vector offset
 move.w (%sp),(%a2)+      | stacked SR
 move.l 8(%sp),(%a2)+     | instruction address of a format 2 frame
 cmp.w #0x0010,6(%sp)
 beq.s skip
 cmp.w #0x0020,6(%sp)
 bne.s back
 addq.l #2,2(%sp)         | the privileged MOVE is two words
skip: addq.l #2,2(%sp)     | the illegal word is one
back: rte
)");
  set_vector(8, 0);   // the program installs it
  CpuResult r = run_to({});
  ASSERT_EQ(r.stop, CpuStop::Trap15) << "vector " << r.vector << " at " << std::hex << cpu_pc(cpu);
  CpuContext x = context();
  EXPECT_EQ(x.d[4] & 0x1F, 0x15u) << "CCR survives TRAP and RTE";
  EXPECT_EQ(x.a[7], 0x6000u) << "back in user mode on its own stack";
  EXPECT_EQ(x.isp, STACK);
  EXPECT_EQ(x.sr & 0x2000, 0u);
  struct Frame { const char* at; const char* pc; uint16_t format_vector; };
  const Frame frames[] = {
      {"t0", "t0n", 0x008C}, {"d0", "d0n", 0x2014}, {"c0", "c0n", 0x2018},
      {"v0", "v0n", 0x201C}, {"i0", "i0", 0x0010}, {"p0", "p0", 0x0020},
  };
  uint32_t p = 0x3000;
  for (const Frame& f : frames) {
    EXPECT_EQ(long_at(p), label_address(f.pc)) << f.at;
    EXPECT_EQ(long_at(p + 4) >> 16, f.format_vector) << f.at;
    if (f.format_vector >> 12 == 2) {
      EXPECT_EQ(long_at(p + 8), label_address(f.at)) << f.at;
    }
    p += 12;
  }
  EXPECT_EQ(long_at(0x3000 + 5 * 12 + 4) & 0xFFFF, 0x0000u) << "user-mode SR stacked";
}

TEST_F(CpuFixture, WordsTheModelCannotTakeStopCleanly) {
  load(R"(
 move.l #0x12345678,%d0
 movec %d0,%caar
 movec %caar,%d1
 movec %caar,%a3
 nop
bk: bkpt #3
 nop
mc: .short 0x4e7a, 0x0003   | MOVEC of a register the 68020 lacks
 nop
 trap #15
)");
  CpuResult r = run_to({});
  EXPECT_EQ(r.stop, CpuStop::Exception);
  EXPECT_EQ(r.vector, 4);
  EXPECT_EQ(cpu_pc(cpu), label_address("bk"));
  CpuContext x = context();
  EXPECT_EQ(x.d[1], 0x12345678u);
  EXPECT_EQ(x.a[3], 0x12345678u);
  EXPECT_EQ(x.caar, 0x12345678u);
  cpu_set_pc(cpu, label_address("bk") + 2);
  r = run_to({});
  EXPECT_EQ(r.stop, CpuStop::Exception);
  EXPECT_EQ(r.vector, 4);
  EXPECT_EQ(cpu_pc(cpu), label_address("mc"));
  // Stepped one at a time as well.
  cpu_set_pc(cpu, label_address("bk"));
  EXPECT_EQ(cpu_step(cpu).stop, CpuStop::Exception);
  cpu_set_pc(cpu, label_address("mc") + 4);
  EXPECT_EQ(cpu_step(cpu).stop, CpuStop::Step);
  EXPECT_EQ(cpu_step(cpu).stop, CpuStop::Trap15);
}

TEST_F(CpuFixture, NoMemoryIsABusErrorAndRomIgnoresWrites) {
  load(R"(
 move.l #0x11223344,%d0
 move.l %d0,0xffff0010
 move.l 0xffff0010,%d1
 move.l 0x20000000,%d2
)");
  uint8_t rom[4] = {0xAA, 0xBB, 0xCC, 0xDD};
  cpu_write_rom(cpu, 0xFFFF0010, rom, 4);
  CpuResult r = run_to({});
  EXPECT_EQ(r.stop, CpuStop::Exception);
  EXPECT_EQ(r.vector, 2);
  EXPECT_EQ(r.fault_address, 0x20000000u);
  EXPECT_EQ(long_at(0xFFFF0010), 0xAABBCCDDu);
  EXPECT_EQ(context().d[1], 0xAABBCCDDu);
  EXPECT_EQ(cpu_read_byte(cpu, 0x20000000), 0xFF);
  EXPECT_EQ(cpu_read_byte(cpu, RAM_SIZE), 0xFF);
}

// The stack pointers as a program sees them after the context is set.
TEST_F(CpuFixture, StackPointersFollowTheModeBits) {
  load(R"(
 move.l %usp,%a0
 movec %msp,%a1
 movec %isp,%a2
 move.l %sp,%a3
 ori #0x1000,%sr
 move.l %sp,%a4
 andi #0xcfff,%sr
 move.l %sp,%a5
 trap #15
)");
  CpuContext x = context();
  x.usp = 0x10000;
  x.msp = 0x20000;
  x.isp = 0x30000;
  x.a[7] = 0x30000;
  cpu_set_context(cpu, x);
  ASSERT_EQ(run_to({}).stop, CpuStop::Trap15);
  x = context();
  EXPECT_EQ(x.a[0], 0x10000u);
  EXPECT_EQ(x.a[1], 0x20000u);
  EXPECT_EQ(x.a[2], 0x30000u);
  EXPECT_EQ(x.a[3], 0x30000u);
  EXPECT_EQ(x.a[4], 0x20000u);
  EXPECT_EQ(x.a[5], 0x10000u);
  EXPECT_EQ(x.a[7], 0x10000u);
  EXPECT_EQ(x.usp, 0x10000u);
  EXPECT_EQ(x.msp, 0x20000u);
  EXPECT_EQ(x.isp, 0x30000u);
}

TEST_F(CpuFixture, WholeContextSurvivesSetAndGet) {
  static const uint8_t FP[8][12] = {
      {0x3F, 0xFF, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0},                      // 1.0
      {0xC0, 0x00, 0, 0, 0xC9, 0x0F, 0xDA, 0xA2, 0x21, 0x68, 0xC2, 0x35},  // -pi
      {0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},                          // +inf
      {0x7F, 0xFF, 0, 0, 0xC0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78},           // NaN with payload
      {0x00, 0x00, 0, 0, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 1},              // denormal
      {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},                             // -0
      {0x40, 0x1E, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      {0x12, 0x34, 0, 0, 0x87, 0x65, 0x43, 0x21, 0x0F, 0xED, 0xCB, 0xA9},
  };
  struct Case { uint16_t sr; };
  for (Case mode : {Case{0x2704}, Case{0x0015}, Case{0x371F}}) {
    CpuContext in = {};
    for (int i = 0; i < 8; i++) {
      in.d[i] = 0x01010101u * uint32_t(i + 1) ^ 0x80000000u;
      in.a[i] = 0x00100000u + 0x1000u * uint32_t(i);
    }
    in.pc = 0x00123456;
    in.sr = mode.sr;
    in.usp = 0x00AA0000;
    in.msp = 0x00BB0000;
    in.isp = 0x00CC0000;
    uint32_t& active = !(mode.sr & 0x2000) ? in.usp : (mode.sr & 0x1000) ? in.msp : in.isp;
    in.a[7] = active;
    in.vbr = 0x00004000;
    in.sfc = 5;
    in.dfc = 2;
    in.cacr = 0x00000001;
    in.caar = 0xDEADBEEF;
    std::memcpy(in.fp, FP, sizeof FP);
    in.fpcr = 0x0000FFF0 & 0x0000FFF0;
    in.fpsr = 0x0F00FFF8 & 0x0FFFFFF8;
    in.fpiar = 0x00001234;
    cpu_set_context(cpu, in);
    CpuContext out = context();
    EXPECT_EQ(std::memcmp(in.d, out.d, sizeof in.d), 0);
    EXPECT_EQ(std::memcmp(in.a, out.a, sizeof in.a), 0);
    EXPECT_EQ(out.pc, in.pc);
    EXPECT_EQ(out.sr, in.sr) << std::hex << mode.sr;
    const uint32_t CpuContext::*fields[] = {&CpuContext::msp, &CpuContext::usp, &CpuContext::isp,
                                            &CpuContext::vbr, &CpuContext::sfc, &CpuContext::dfc,
                                            &CpuContext::cacr, &CpuContext::caar, &CpuContext::fpcr,
                                            &CpuContext::fpsr, &CpuContext::fpiar};
    for (auto f : fields) EXPECT_EQ(out.*f, in.*f) << "field " << (&(in.*f) - &in.msp);
    for (int i = 0; i < 8; i++) EXPECT_EQ(std::memcmp(in.fp[i], out.fp[i], 12), 0) << "FP" << i;
  }
}

}  // namespace

namespace {

// What the model does to the cache registers and to bus errors, as the board
// passes it on.
TEST_F(CpuFixture, ModelLimitsTheBoardPassesOn) {
  load(R"(
 moveq #1,%d0
 moveq #2,%d1
 move.l 0x20000000,%d2
 nop
)");
  CpuContext x = context();
  x.cacr = 0xFFFFFFFF;
  cpu_set_context(cpu, x);
  EXPECT_EQ(context().cacr, 0x3F1Fu) << "CACR keeps only these bits";
  CpuResult r = run_to({});
  EXPECT_EQ(r.stop, CpuStop::Exception);
  EXPECT_EQ(r.vector, 2);
  EXPECT_EQ(cpu_pc(cpu), ORG + 4) << "a bus error reports the instruction that faulted";
  EXPECT_EQ(context().d[1], 2u) << "after the instructions before it in the block ran";
}

}  // namespace

namespace {

// Conditional traps and the 68881's decrement-and-branch, which the board
// carries out itself, with the lengths and frames a 68020 gives them.
TEST_F(CpuFixture, ConditionalTrapsAndFdbcc) {
  load(R"(
 move.l #handler,0x1c
 lea 0x3000,%a2
 move #2,%ccr
t1: trapvs
t1n: move #0,%ccr
 trapvs.w #1
 move #2,%ccr
t2: trapvs.w #1
t2n: move #4,%ccr
t3: trapeq.l #1
t3n: trapne.l #1
 fmove.l #0,%fp0
f1: ftrapeq
f1n: ftrapne.w #1
f2: ftrapogt.l #1
 fmove.l #-1,%fp0
f3: ftraplt.l #1
f3n: moveq #4,%d1
 moveq #0,%d2
lp: addq.l #1,%d2
 fdbf %d1,lp
 fmove.l #1,%fp0
 moveq #9,%d3
 fdbgt %d3,lp
 trap #15
handler:
 move.l 2(%sp),(%a2)+
 move.l 8(%sp),(%a2)+
 move.w 6(%sp),(%a2)+
 rte
)");
  ASSERT_EQ(run_to({}).stop, CpuStop::Trap15);
  struct Trap { const char* at; const char* next; };
  const Trap traps[] = {{"t1", "t1n"}, {"t2", "t2n"}, {"t3", "t3n"}, {"f1", "f1n"}, {"f3", "f3n"}};
  uint32_t p = 0x3000;
  for (const Trap& t : traps) {
    EXPECT_EQ(long_at(p), label_address(t.next)) << t.at;
    EXPECT_EQ(long_at(p + 4), label_address(t.at)) << t.at;
    EXPECT_EQ(long_at(p + 8) >> 16, 0x201Cu) << t.at;
    p += 10;
  }
  EXPECT_EQ(long_at(p), 0u) << "no more traps";
  CpuContext x = context();
  EXPECT_EQ(x.d[2], 5u) << "FDBF went round five times";
  EXPECT_EQ(x.d[1], 0xFFFFu);
  EXPECT_EQ(x.d[3], 9u) << "FDBGT with the condition true falls through at once";
}

TEST_F(CpuFixture, StopAndPrivilegedMovecInUserMode) {
  load(R"(
 stop #0x2000
after: move #0,%sr
um: movec %caar,%d0
)");
  EXPECT_EQ(run_to({}).stop, CpuStop::Halted);
  EXPECT_EQ(cpu_pc(cpu), label_address("after"));
  EXPECT_EQ(context().sr, 0x2000);
  CpuResult r = run_to({});
  EXPECT_EQ(r.stop, CpuStop::Exception);
  EXPECT_EQ(r.vector, 8);
  EXPECT_EQ(cpu_pc(cpu), label_address("um"));
}

// Runs cut into slices at every few blocks, or abandoned from another thread
// and resumed, end exactly where one uninterrupted run ends: the block hook's
// stops keep the condition codes.
TEST_F(CpuFixture, SlicedAndAbandonedRunsKeepTheFlags) {
  auto program = [](int passes) {
    return " move.l #" + std::to_string(passes) + R"(,%d7
 moveq #0,%d0
 moveq #0,%d1
lp: add.l #0x9e3779b9,%d0
 addx.l %d0,%d1
 roxl.l #3,%d1
 eor.l %d1,%d0
 subq.l #1,%d7
 bne.s lp
 trap #15
)";
  };
  auto uninterrupted = [&](int passes) {
    load(program(passes));
    EXPECT_EQ(run_to({}).stop, CpuStop::Trap15);
    return context();
  };
  auto expect_same = [](const CpuContext& x, const CpuContext& whole, const char* how) {
    EXPECT_EQ(x.d[0], whole.d[0]) << how;
    EXPECT_EQ(x.d[1], whole.d[1]) << how;
    EXPECT_EQ(x.sr, whole.sr) << how;
  };

  CpuContext whole = uninterrupted(600);
  for (uint64_t slice : {1u, 3u, 7u}) {
    load(program(600));
    CpuResult r;
    int slices = 0;
    do {
      r = cpu_run(cpu, nullptr, 0, nullptr, slice);
      slices++;
    } while (r.stop == CpuStop::Slice);
    EXPECT_EQ(r.stop, CpuStop::Trap15);
    EXPECT_GT(slices, 600 / int(slice));
    expect_same(context(), whole, "sliced");
  }

  // Long enough (a tenth of a second or more) that the flag, raised a few
  // milliseconds in, always finds it running; raised at once, it could come
  // before the run starts, with D7 still 0 from the run before.
  constexpr int LONG = 20000000;
  whole = uninterrupted(LONG);
  load(program(LONG));
  std::atomic<bool> abandon{false};
  std::thread raiser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    abandon = true;
  });
  CpuResult r = cpu_run(cpu, nullptr, 0, &abandon, 1u << 30);
  raiser.join();
  EXPECT_EQ(r.stop, CpuStop::Abandoned);
  EXPECT_NE(context().d[7], 0u) << "stopped before the end";
  abandon = false;
  EXPECT_EQ(run_to({}).stop, CpuStop::Trap15);
  expect_same(context(), whole, "abandoned and resumed");
}

// Code at 0 (here in the reset vectors, which nothing reads after reset)
// runs as anywhere else, counted or timed, stepped, and stopped by the flag.
TEST_F(CpuFixture, CodeAtZeroRunsStepsAndStops) {
  auto at_zero = [&](const std::string& source) {
    std::vector<uint8_t> code = assemble(source, 0);
    ASSERT_LE(code.size(), 8u);
    cpu_write(cpu, 0, code.data(), uint32_t(code.size()));
  };
  for (uint64_t slice : {7u, 100000u}) {
    load(" move.l #1000,%d1\n moveq #0,%d0\n jmp 0:w\n");
    at_zero("0: addq.l #1,%d0\n subq.l #1,%d1\n bne.s 0b\n trap #15\n");
    CpuResult r;
    do r = cpu_run(cpu, nullptr, 0, nullptr, slice);
    while (r.stop == CpuStop::Slice);
    EXPECT_EQ(r.stop, CpuStop::Trap15) << slice;
    EXPECT_EQ(context().d[0], 1000u) << slice;
    EXPECT_EQ(context().d[1], 0u) << slice;
  }

  // A step at 0 stops at the next instruction, even back at 0.
  load(" addq.l #1,%d0\n");
  at_zero("0: bra.s 0b\n");
  cpu_set_pc(cpu, 0);
  EXPECT_EQ(cpu_step(cpu).stop, CpuStop::Step);
  EXPECT_EQ(cpu_pc(cpu), 0u);
  at_zero("0: jmp (%a0)\n");
  CpuContext x = context();
  x.pc = 0;
  x.a[0] = ORG;
  x.d[0] = 0;
  cpu_set_context(cpu, x);
  EXPECT_EQ(cpu_step(cpu).stop, CpuStop::Step);
  EXPECT_EQ(cpu_pc(cpu), ORG);
  EXPECT_EQ(context().d[0], 0u) << "ran past the step";
  EXPECT_EQ(cpu_step(cpu).stop, CpuStop::Step);
  EXPECT_EQ(context().d[0], 1u);

  // A loop at 0 ends its slice and stops at the flag.
  at_zero("0: bra.s 0b\n");
  cpu_set_pc(cpu, 0);
  EXPECT_EQ(cpu_run(cpu, nullptr, 0, nullptr, 100000).stop, CpuStop::Slice);
  std::atomic<bool> abandon{false};
  std::thread raiser([&] { abandon = true; });
  CpuResult r = cpu_run(cpu, nullptr, 0, &abandon, 1u << 30);
  raiser.join();
  EXPECT_EQ(r.stop, CpuStop::Abandoned);
  EXPECT_EQ(cpu_pc(cpu), 0u);
}

}  // namespace

namespace {

// The coprocessor words the board lets the model translate (it never runs
// them): the operations from register to register, and the conditionals
// with a predicate below 32. Its translator takes each without harm.
TEST(UnicornModel, TranslatesTheCoprocessorWordsTheBoardLeavesInBlocks) {
  uc_engine* uc;
  ASSERT_EQ(uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &uc), UC_ERR_OK);
  uc_ctl_set_cpu_model(uc, UC_CPU_M68K_M68020);
  uc_mem_map(uc, 0, 0x10000, UC_PROT_ALL);
  auto stop_before_running = [](uc_engine* engine, uint64_t, uint32_t, void*) { uc_emu_stop(engine); };
  uc_hook hook;
  uc_hook_add(uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(+stop_before_running), nullptr, 1, 0);
  int translated = 0;
  auto translate = [&](uint16_t w, uint16_t ext) {
    uint8_t code[8] = {uint8_t(w >> 8), uint8_t(w), uint8_t(ext >> 8), uint8_t(ext), 0x4E, 0x71, 0x4E, 0x71};
    uc_mem_write(uc, 0x1000, code, sizeof code);
    uc_ctl_remove_cache(uc, 0x1000, 0x1008);
    uint32_t sr = 0x2700;
    uc_reg_write(uc, UC_M68K_REG_SR, &sr);
    uc_emu_start(uc, 0x1000, 0x2000, 0, 0);
    uint32_t pc = 0;
    uc_reg_read(uc, UC_M68K_REG_PC, &pc);
    EXPECT_EQ(pc, 0x1000u) << std::hex << w << " " << ext;
    translated++;
  };
  for (uint32_t ext = 0; ext < 0x2000; ext++) translate(0xF200, uint16_t(ext));   // FPm to FPn
  for (uint32_t w = 0xF280; w < 0xF300; w++)
    if (!(w & 0x20)) translate(uint16_t(w), 0x0004);                             // FBcc
  for (uint32_t w = 0xF240; w < 0xF280; w++)
    for (uint16_t predicate = 0; predicate < 32; predicate++) translate(uint16_t(w), predicate);
  EXPECT_EQ(translated, 0x2000 + 64 + 64 * 32);
  uc_close(uc);
}

// The model's register API, as the processor interface finds it: SR shows no
// condition codes, so the interface reads them with MOVE from CCR.
TEST(UnicornModel, StatusRegisterReadsWithoutTheConditionCodes) {
  uc_engine* uc;
  ASSERT_EQ(uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &uc), UC_ERR_OK);
  uc_ctl_set_cpu_model(uc, UC_CPU_M68K_M68020);
  uint32_t sr = 0x271F, back = 0;
  uc_reg_write(uc, UC_M68K_REG_SR, &sr);
  uc_reg_read(uc, UC_M68K_REG_SR, &back);
  EXPECT_EQ(back & 0x1F, 0u) << std::hex << back;
  EXPECT_EQ(back & 0xFF00, 0x2700u);
  uc_close(uc);

  Cpu* cpu = cpu_create();
  CpuContext x;
  cpu_get_context(cpu, &x);
  x.sr = 0x271F;
  cpu_set_context(cpu, x);
  cpu_get_context(cpu, &x);
  EXPECT_EQ(x.sr, 0x271F) << "written through the API, read back through the CPU";
  cpu_destroy(cpu);
}

}  // namespace
