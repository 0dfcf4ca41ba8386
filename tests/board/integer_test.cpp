// The 68020 integer instructions the board carries out itself, against the
// results and frames the 68020 manual defines for them.
#include <gtest/gtest.h>

#include "cpu_fixture.h"

// C as Debian's m68k compiler builds it, against the same C on the host:
// calls through pointers, a jump table, recursion, stores on the stack, a
// table-driven CRC-32, libgcc's 64-bit multiplication and division, bit-fields.
#define SAME_INTEGER_C                                                            \
  static unsigned crc_table[256];                                                 \
  static unsigned crc32(const unsigned char* p, int n) {                          \
    for (unsigned i = 0; i < 256; i++) {                                          \
      unsigned c = i;                                                             \
      for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;    \
      crc_table[i] = c;                                                           \
    }                                                                             \
    unsigned c = 0xFFFFFFFFu;                                                     \
    while (n--) c = crc_table[(c ^ *p++) & 0xFF] ^ (c >> 8);                      \
    return ~c;                                                                    \
  }                                                                               \
  static void quicksort(int* a, int lo, int hi) {                                 \
    if (lo >= hi) return;                                                         \
    int p = a[(lo + hi) / 2], i = lo, j = hi;                                     \
    while (i <= j) {                                                              \
      while (a[i] < p) i++;                                                       \
      while (a[j] > p) j--;                                                       \
      if (i <= j) {                                                               \
        int t = a[i];                                                             \
        a[i++] = a[j];                                                            \
        a[j--] = t;                                                               \
      }                                                                           \
    }                                                                             \
    quicksort(a, lo, j);                                                          \
    quicksort(a, i, hi);                                                          \
  }                                                                               \
  __attribute__((noinline)) static unsigned step(int op, unsigned x) {            \
    switch (op) {                                                                 \
      case 0: return x + 7;                                                       \
      case 1: return x * 3;                                                       \
      case 2: return x ^ 0x5A5A;                                                  \
      case 3: return (unsigned)((int)x >> 2);                                     \
      case 4: return -x;                                                          \
      case 5: return x - 100;                                                     \
      case 6: return x << 3;                                                      \
      case 7: return (unsigned)((int)x / 5);                                      \
      default: return x;                                                          \
    }                                                                             \
  }                                                                               \
  static int twice(int x) { return 2 * x; }                                       \
  static int square(int x) { return x * x; }                                      \
  struct fields {                                                                 \
    unsigned a : 3, b : 11;                                                       \
    int c : 7;                                                                    \
    unsigned d : 13;                                                              \
  };                                                                              \
  __attribute__((noipa)) void compute(unsigned* out, int seed) {                  \
    unsigned char text[100];                                                      \
    for (int i = 0; i < 100; i++) text[i] = (unsigned char)(i * 7 + seed);        \
    out[0] = crc32(text, 100);                                                    \
    int a[40];                                                                    \
    unsigned r = (unsigned)seed;                                                  \
    for (int i = 0; i < 40; i++) a[i] = (int)((r = r * 1103515245u + 12345u) >> 4) - (1 << 26); \
    quicksort(a, 0, 39);                                                          \
    int sorted = 1;                                                               \
    for (int i = 1; i < 40; i++) sorted &= a[i - 1] <= a[i];                      \
    out[1] = (unsigned)a[0];                                                      \
    out[2] = (unsigned)a[39];                                                     \
    out[3] = (unsigned)sorted;                                                    \
    long long x = 0x123456789LL * -(long long)(seed * 98765);                     \
    out[4] = (unsigned)(x >> 32);                                                 \
    out[5] = (unsigned)x;                                                         \
    out[6] = (unsigned)(x / 12345);                                               \
    out[7] = (unsigned)(x % 777);                                                 \
    unsigned long long u = 0xFEDCBA9876543210ull / (unsigned)(seed + 1000);       \
    out[8] = (unsigned)(u >> 32);                                                 \
    out[9] = (unsigned)u;                                                         \
    struct fields f = {5, 1234, -17, 4321};                                       \
    f.b += seed;                                                                  \
    f.c -= seed;                                                                  \
    f.a ^= 2;                                                                     \
    out[10] = f.a | f.b << 3 | (unsigned)(f.c & 0x7F) << 14 | f.d << 21;          \
    unsigned v = (unsigned)seed;                                                  \
    for (int i = 0; i < 50; i++) v = step(i % 9, v);                              \
    out[11] = v;                                                                  \
    int (*fns[2])(int) = {twice, square};                                         \
    int w = 3;                                                                    \
    for (int i = 0; i < 5; i++) w = fns[i & 1](w) % 1009;                         \
    out[12] = (unsigned)w;                                                        \
  }

namespace host {
SAME_INTEGER_C
}

namespace {

constexpr uint16_t N = 0x08, Z = 0x04, V = 0x02, C = 0x01;

// Runs `body` after setting D0-D2, stopping at its TRAP #15.
struct Case {
  const char* body;
  uint32_t d0, d1, d2;            // in
  uint32_t out_d0, out_d2;        // expected
  uint16_t ccr, ccr_mask;         // expected flags, the ones the manual defines
};

std::string with_registers(const Case& k) {
  char setup[160];
  std::snprintf(setup, sizeof setup, " move.l #0x%x,%%d0\n move.l #0x%x,%%d1\n move.l #0x%x,%%d2\n move #0,%%ccr\n",
                k.d0, k.d1, k.d2);
  return setup + std::string(k.body) + "\n trap #15\n";
}

// A quotient that does not fit sets V and leaves the operands as they were;
// the one that overflows the host's own division among them.
TEST_F(CpuFixture, SignedDivisionOverflowSetsVAndKeepsTheOperands) {
  const Case cases[] = {
      {" divs.l %d1,%d0", 0x80000000, 0xFFFFFFFF, 7, 0x80000000, 7, V, V | C},
      {" divsl.l %d1,%d2:%d0", 0x80000000, 0xFFFFFFFF, 0x12345678, 0x80000000, 0x12345678, V, V | C},
      {" divs.l %d1,%d2:%d0", 0, 0xFFFFFFFF, 0x80000000, 0, 0x80000000, V, V | C},
      {" divs.w %d1,%d0", 0x80000000, 0x0000FFFF, 0, 0x80000000, 0, V, V | C},
      {" divs.l %d1,%d2:%d0", 0, 2, 0x00000001, 0, 1, V, V | C},                  // 2^32 / 2
      {" divs.l %d1,%d2:%d0", 0, 2, 0xFFFFFFFF, 0x80000000, 0, N, N | Z | V | C},   // -2^32 / 2
      {" divsl.l %d1,%d2:%d0", 100, 0xFFFFFFF9, 0, 0xFFFFFFF2, 2, N, N | Z | V | C},
      {" divs.l %d1,%d0", 0xFFFFFF9C, 7, 5, 0xFFFFFFF2, 5, N, N | Z | V | C},
      {" divs.w %d1,%d0", 0xFFFFFF9C, 7, 0, 0xFFFEFFF2, 0, N, N | Z | V | C},
      {" divs.w %d1,%d0", 3, 7, 0, 0x00030000, 0, Z, N | Z | V | C},
      {" divs.l #-1,%d0", 0x80000000, 0, 0, 0x80000000, 0, V, V | C},
      {" lea 0x2000,%a0\n move.l %d1,(%a0)\n divs.l (%a0)+,%d2:%d0\n exg %d2,%a0", 0, 0xFFFFFFFF,
       0x80000000, 0, 0x2004, V, V | C},
  };
  for (const Case& k : cases) {
    load(with_registers(k));
    CpuResult r = run_to({});
    ASSERT_EQ(r.stop, CpuStop::Trap15) << k.body << " vector " << r.vector;
    CpuContext x = context();
    EXPECT_EQ(x.d[0], k.out_d0) << k.body;
    EXPECT_EQ(x.d[2], k.out_d2) << k.body;
    EXPECT_EQ(x.sr & k.ccr_mask, k.ccr) << k.body;
  }
  // Division by zero traps with the next instruction's address.
  load(" moveq #0,%d1\nat: divsl.l %d1,%d2:%d0\nnext: trap #15\n");
  CpuResult r = run_to({});
  EXPECT_EQ(r.stop, CpuStop::Exception);
  EXPECT_EQ(r.vector, 5);
  EXPECT_EQ(cpu_pc(cpu), label_address("next"));
}

// Bounds pairs at 0x2000: byte (10, 20), word (-16, 16), long (0x1000, 0x2000).
TEST_F(CpuFixture, Cmp2AndChk2CompareAgainstTheBoundsPair) {
  const char* bounds = R"(
 lea 0x2000,%a1
 move.l #0x0a14fff0,(%a1)
 move.l #0x00100000,4(%a1)
 move.l #0x10000000,6(%a1)
 move.l #0x00002000,10(%a1)
 move.l %d0,%a0
 move #0,%ccr
)";
  const Case cases[] = {
      {" cmp2.b (%a1),%d0", 15, 0, 0, 15, 0, 0, Z | C},
      {" cmp2.b (%a1),%d0", 10, 0, 0, 10, 0, Z, Z | C},
      {" cmp2.b (%a1),%d0", 0x1234FF14, 0, 0, 0x1234FF14, 0, Z, Z | C},   // low byte 20
      {" cmp2.b (%a1),%d0", 21, 0, 0, 21, 0, C, Z | C},
      {" cmp2.b (%a1),%d0", 9, 0, 0, 9, 0, C, Z | C},
      {" cmp2.w 2(%a1),%d0", 0xFFF8, 0, 0, 0xFFF8, 0, 0, Z | C},            // -8
      {" cmp2.w 2(%a1),%d0", 17, 0, 0, 17, 0, C, Z | C},
      {" cmp2.w 2(%a1),%a0", 0xFFFFFFF8, 0, 0, 0xFFFFFFF8, 0, 0, Z | C},   // bounds extended
      {" cmp2.w 2(%a1),%a0", 0x0000FFF8, 0, 0, 0x0000FFF8, 0, C, Z | C},   // compared whole
      {" cmp2.l 6(%a1),%d0", 0x2000, 0, 0, 0x2000, 0, Z, Z | C},
      {" cmp2.l 6(%a1),%d0", 0x2001, 0, 0, 0x2001, 0, C, Z | C},
      {" chk2.l 6(%a1),%d0", 0x1800, 0, 0, 0x1800, 0, 0, Z | C},
  };
  for (const Case& k : cases) {
    load(with_registers(k).insert(with_registers(k).find(k.body), bounds));
    CpuResult r = run_to({});
    ASSERT_EQ(r.stop, CpuStop::Trap15) << k.body << " vector " << r.vector;
    EXPECT_EQ(context().sr & k.ccr_mask, k.ccr) << k.body << " with " << std::hex << k.d0;
  }
  // Out of bounds, CHK2 takes the CHK exception with a format 2 frame.
  load(std::string(bounds) + R"(
 move.l #handler,0x18
 move.l #0x2001,%d0
at: chk2.l 6(%a1),%d0
next: trap #15
handler:
 move.l %sp,%a5
 trap #15
)");
  ASSERT_EQ(run_to({}).stop, CpuStop::Trap15);
  uint32_t sp = context().a[5];
  EXPECT_EQ(word_at(sp), 0x2701) << "SR with C set";
  EXPECT_EQ(long_at(sp + 2), label_address("next"));
  EXPECT_EQ(word_at(sp + 6), 0x2018);
  EXPECT_EQ(long_at(sp + 8), label_address("at"));
}

// PACK and UNPK are two words long; the flags stay as they were.
TEST_F(CpuFixture, PackAndUnpackInRegistersAndMemory) {
  load(R"(
 lea 0x2002,%a0
 lea 0x2102,%a1
 lea 0x2012,%a2
 lea 0x2202,%a3
 sub.l %a4,%a4
 move.w #0x3334,0x2000
 move.b #0x56,0x2011
 move.l #0xaaaa3334,%d0
 move.l #0x12345678,%d1
 move.w #0x0203,%d2
 move.l #0xffffffff,%d3
 move.l #0xcccccc34,%d4
 move.l #0x11111111,%d5
 move #0x1f,%ccr
 pack %d0,%d1,#0
 addq.l #1,%a4
 pack %d2,%d3,#0x1111
 unpk %d4,%d5,#0x3030
 pack -(%a0),-(%a1),#0
 unpk -(%a2),-(%a3),#0x3030
 move.w %ccr,%d6
 trap #15
)");
  ASSERT_EQ(run_to({}).stop, CpuStop::Trap15);
  CpuContext x = context();
  EXPECT_EQ(x.d[1], 0x12345634u);
  EXPECT_EQ(x.a[4], 1u) << "the adjustment word is not run as an instruction";
  EXPECT_EQ(x.d[3], 0xFFFFFF34u);
  EXPECT_EQ(x.d[5], 0x11113334u);
  EXPECT_EQ(x.d[6] & 0x1F, 0x1Fu);
  EXPECT_EQ(x.a[0], 0x2000u);
  EXPECT_EQ(x.a[1], 0x2101u);
  EXPECT_EQ(long_at(0x2100) >> 16 & 0xFF, 0x34u);
  EXPECT_EQ(x.a[2], 0x2011u);
  EXPECT_EQ(x.a[3], 0x2200u);
  EXPECT_EQ(word_at(0x2200), 0x3536);
}

// Each way of clearing S makes the very next privileged instruction a
// privilege violation, in a free run and stepped.
TEST_F(CpuFixture, PrivilegeHoldsRightAfterAnSrWriteClearsS) {
  const char* writes[] = {" andi.w #0xdfff,%sr", " eori.w #0x2000,%sr", " move.w #0x0700,%sr",
                          " move.w %d6,%sr"};
  const char* privileged[] = {" move.w %sr,%d1", " move.w #0x2700,%sr", " movec %vbr,%d1",
                              " andi.w #0xffff,%sr", " move.l %usp,%a0"};
  for (bool stepped : {false, true}) {
    for (const char* w : writes) {
      for (const char* p : privileged) {
        load(std::string(" move.l #0x6000,%a0\n move.l %a0,%usp\n move.w #0x0700,%d6\n") + w +
             "\nat:" + p + "\n trap #15\n");
        CpuResult r;
        if (stepped) {
          do r = cpu_step(cpu);
          while (r.stop == CpuStop::Step);
        } else {
          r = run_to({});
        }
        EXPECT_EQ(r.stop, CpuStop::Exception) << w << " then" << p;
        EXPECT_EQ(r.vector, 8) << w << " then" << p;
        EXPECT_EQ(cpu_pc(cpu), label_address("at")) << w << " then" << p;
        EXPECT_EQ(context().a[7], 0x6000u) << "on the user stack";
      }
    }
  }
}

// The trace tests' handlers: TRAP #3 returns at once; the trace handler
// writes each frame's PC, format and vector offset, traced instruction and
// SR from 0x3000 on.
const char* TRACE_HANDLERS = R"(
trap3:
 rte
tracer:
 move.l 2(%sp),(%a2)+      | PC
 move.w 6(%sp),(%a2)+      | format and vector offset
 move.l 8(%sp),(%a2)+      | traced instruction
 move.w (%sp),(%a2)+       | SR
 rte
)";

struct Trace { const char* at; const char* next; uint16_t sr; };

// The frames the trace handler wrote, one by one, and nothing after them.
void expect_traces(CpuFixture& f, std::initializer_list<Trace> traces, const std::string& how) {
  uint32_t p = 0x3000;
  for (const Trace& t : traces) {
    EXPECT_EQ(f.long_at(p), label_address(t.next)) << t.at << how;
    EXPECT_EQ(f.word_at(p + 4), 0x2024) << t.at << how;
    EXPECT_EQ(f.long_at(p + 6), label_address(t.at)) << t.at << how;
    EXPECT_EQ(f.word_at(p + 10) & 0xFF00, t.sr) << t.at << how;
    p += 12;
  }
  EXPECT_EQ(f.long_at(p), 0u) << "nothing more traced" << how;
}

// With T1 set, every instruction is followed by a trace exception whose
// format 2 frame holds the next PC and the traced instruction's address; a
// TRAP is traced after its own exception, at its handler.
TEST_F(CpuFixture, TraceBitTakesATraceExceptionAfterEachInstruction) {
  load(R"(
 move.l #tracer,0x24
 move.l #trap3,0x8c
 lea 0x3000,%a2
 ori.w #0x8000,%sr
i1: moveq #1,%d0
i2: bra.s i3
 moveq #9,%d0
i3: addq.l #1,%d0
i4: trap #3
i5: andi.w #0x7fff,%sr
i6: moveq #2,%d1
 trap #15
)" + std::string(TRACE_HANDLERS));
  ASSERT_EQ(run_to({}).stop, CpuStop::Trap15);
  expect_traces(*this,
                {
                    {"i1", "i2", 0xA700}, {"i2", "i3", 0xA700}, {"i3", "i4", 0xA700},
                    {"i4", "trap3", 0x2700},   // after the trap's own exception: its handler runs untraced
                    {"i5", "i6", 0x2700},      // and none after T1 is cleared
                },
                "");
}

// With T0 set, only an instruction that changes the flow of control is
// traced (same frame as T1): a branch taken (not one that falls through, but
// one taken to the very next instruction), a jump, call or return, an SR
// write (STOP too, which then does not stop), and a trap, after its own
// exception. Free and stepped.
TEST_F(CpuFixture, TraceOnChangeOfFlowWithT0) {
  const std::string program = R"(
 move.l #tracer,0x24
 move.l #trap3,0x8c
 lea 0x3000,%a2
 lea sub,%a3
 moveq #0,%d0
 ori.w #0x4000,%sr
 moveq #1,%d0
 beq.s i4
i3: bne.s i4
 nop
i4: bne.w i5
i5: moveq #1,%d1
i6: dbf %d1,i6
i7: bsr.s sub
i8: jsr (%a3)
i9: trap #3
 fmove.l #1,%fp0
 fbeq i13
i12: fbgt i13
 nop
i13: moveq #1,%d2
 fdbgt %d2,i13
i15: fdbeq %d2,i15
i16: move.w #0x6704,%sr
i17: stop #0x6700
i18: pea i19
r18: rts
i19: pea i20
 move.w #0,-(%sp)
r19: rtr
i20: pea i21
r20: rtd #0
i21: nop
r21: jmp i22
 nop
i22: move.w #0,-(%sp)
 pea i23
 move.w #0x6700,-(%sp)
r22: rte
i23: andi.w #0x3fff,%sr
i24: bra.s i25
 nop
i25: moveq #2,%d3
 trap #15
sub: rts
)" + std::string(TRACE_HANDLERS);
  const std::initializer_list<Trace> traces = {
      {"i3", "i4", 0x6700},    {"i4", "i5", 0x6700},    {"i6", "i6", 0x6700},   {"i7", "sub", 0x6700},
      {"sub", "i8", 0x6700},   {"i8", "sub", 0x6700},   {"sub", "i9", 0x6700},
      {"i9", "trap3", 0x2700},   // after the trap's own exception
      {"i12", "i13", 0x6700},  {"i15", "i15", 0x6700},  {"i16", "i17", 0x6700}, {"i17", "i18", 0x6700},
      {"r18", "i19", 0x6700},  {"r19", "i20", 0x6700},  {"r20", "i21", 0x6700}, {"r21", "i22", 0x6700},
      {"r22", "i23", 0x6700},  {"i23", "i24", 0x2700},
  };
  for (bool stepped : {false, true}) {
    load(program);
    const uint8_t zeros[0x200] = {};
    cpu_write(cpu, 0x3000, zeros, sizeof zeros);
    CpuResult r = run_or_step(stepped);
    ASSERT_EQ(r.stop, CpuStop::Trap15) << stepped << " vector " << r.vector << " at " << std::hex << cpu_pc(cpu);
    EXPECT_EQ(context().d[3], 2u) << stepped;
    expect_traces(*this, traces, stepped ? " (stepped)" : "");
  }
}

// T1 and T0 both set, which the 68020 leaves undefined, trace every
// instruction as T1 does; a STOP traced so does not stop.
TEST_F(CpuFixture, BothTraceBitsTraceEveryInstruction) {
  load(R"(
 move.l #tracer,0x24
 lea 0x3000,%a2
 ori.w #0xc000,%sr
i1: moveq #1,%d0
i2: stop #0xe700
i3: andi.w #0x3fff,%sr
i4: trap #15
tracer:
 move.l 2(%sp),(%a2)+
 move.l 8(%sp),(%a2)+
 rte
)");
  ASSERT_EQ(run_to({}).stop, CpuStop::Trap15);
  const char* traced[][2] = {{"i1", "i2"}, {"i2", "i3"}, {"i3", "i4"}};
  uint32_t p = 0x3000;
  for (auto& t : traced) {
    EXPECT_EQ(long_at(p), label_address(t[1])) << t[0];
    EXPECT_EQ(long_at(p + 4), label_address(t[0])) << t[0];
    p += 8;
  }
  EXPECT_EQ(long_at(p), 0u);
}

// Module calls are not on this board: CALLM and RTM are illegal instructions.
TEST_F(CpuFixture, CallmAndRtmAreIllegal) {
  load(" lea 0x2000,%a0\nat: callm #0,(%a0)\n rtm %d0\n");
  CpuResult r = run_to({});
  EXPECT_EQ(r.stop, CpuStop::Exception);
  EXPECT_EQ(r.vector, 4);
  EXPECT_EQ(cpu_pc(cpu), label_address("at"));
  cpu_set_pc(cpu, label_address("at") + 4);
  r = cpu_step(cpu);
  EXPECT_EQ(r.vector, 4);
  EXPECT_EQ(cpu_pc(cpu), label_address("at") + 4);
}

}  // namespace

namespace {

// Bus and address errors stack the 68020's bus fault frames: format A (32
// bytes) for a data access, format B (92 bytes) for a fetch, with the PC of
// the instruction that faulted, its special status word and the address.
TEST_F(CpuFixture, BusAndAddressErrorFramesWordByWord) {
  struct Fault {
    const char* code;
    uint16_t format_vector, ssw;   // SSW: FB RB for a fetch; DF, RW, size, function code for data
    uint32_t address;              // data cycle fault address or stage B address
    uint32_t data_out;
  };
  const Fault faults[] = {
      {"at: cmp2.l 0x20000000,%d0", 0xA008, 0x0145, 0x20000000, 0},
      {"lea 0x2002,%a0\n move.w #0x3334,0x2000\n lea 0x20000001,%a1\nat: pack -(%a0),-(%a1),#0", 0xA008, 0x0115,
       0x20000000, 0x34},
      {"at: .short 0x6001", 0xB00C, 0x5000, 0, 0},   // bra.s to an odd address
      {"moveq #1,%d3\n addq.l #1,%d3\nat: move.l 0x20000000,%d2", 0xA008, 0x0145, 0x20000000, 0},
      {"move.l #0x12345678,%d0\n addq.l #1,%d3\nat: move.l %d0,0x20000004", 0xA008, 0x0105, 0x20000004,
       0x12345678},
  };
  for (const Fault& f : faults) {
    load(std::string(" move.l #handler,0x8\n move.l #handler,0xc\n ") + f.code + R"(
 nop
 nop
handler:
 move.l %sp,%a5
 trap #15
)");
    ASSERT_EQ(run_to({}).stop, CpuStop::Trap15) << f.code;
    uint32_t sp = context().a[5], at = label_address("at");
    EXPECT_EQ(word_at(sp) & 0xFF00, 0x2700) << f.code;
    EXPECT_EQ(long_at(sp + 2), at) << f.code;
    EXPECT_EQ(word_at(sp + 6), f.format_vector) << f.code;
    EXPECT_EQ(word_at(sp + 0x0A), f.ssw) << f.code;
    if (f.format_vector >> 12 == 0xA) {
      EXPECT_EQ(long_at(sp + 0x10), f.address) << f.code;
      EXPECT_EQ(long_at(sp + 0x18), f.data_out) << f.code;
      EXPECT_EQ(sp + 32, STACK) << f.code;
    } else {
      EXPECT_EQ(long_at(sp + 0x24), at + 3) << "stage B address " << f.code;
      EXPECT_EQ(sp + 92, STACK) << f.code;
    }
  }
  // A fault in the middle of the model's block: the instructions before it
  // ran once.
  load(R"(
 move.l #handler,0x8
 moveq #0,%d3
 lea 0x2000,%a0
 addq.l #1,%d3
 move.l %d3,(%a0)+
 move.l 0x20000000,%d2
 addq.l #1,%d3
 trap #15
handler:
 addq.l #6,2(%sp)
 rte
)");
  ASSERT_EQ(run_to({}).stop, CpuStop::Trap15);
  EXPECT_EQ(context().d[3], 2u);
  EXPECT_EQ(context().a[0], 0x2004u);
  EXPECT_EQ(long_at(0x2000), 1u);
  EXPECT_EQ(long_at(0x2004), 0u);
  // The handler mends the address and returns: the instruction runs again
  // from its start, its registers as they were before it.
  load(R"(
 move.l #handler,0x8
 lea 0x2002,%a0
 move.w #0x3334,0x2000
 lea 0x20000001,%a1
 pack -(%a0),-(%a1),#0
 trap #15
handler:
 lea 0x2101,%a1
 rte
)");
  ASSERT_EQ(run_to({}).stop, CpuStop::Trap15);
  CpuContext x = context();
  EXPECT_EQ(x.a[0], 0x2000u);
  EXPECT_EQ(x.a[1], 0x2100u);
  EXPECT_EQ(long_at(0x2100) >> 24, 0x34u);
  EXPECT_EQ(x.a[7], STACK);
}

}  // namespace

namespace {

// A jump or return to an odd address takes the address error at the jump:
// format B, the jump's own address stacked, SSW FB RB (a fetch in stage B),
// the odd address as the stage B address. The jump is not carried out (the
// stack as it was at the jump) and nothing at the odd address runs; the
// instructions before it in the same block run once. Free and stepped.
TEST_F(CpuFixture, OddTargetsOfJumpsAndReturnsFaultAtTheJump) {
  struct Jump {
    const char* code;   // ends in the jump, labelled at
    uint32_t sp;        // A7 at the jump
  };
  const Jump jumps[] = {
      {"lea odd,%a0\nat: jmp (%a0)", STACK},
      {"lea odd,%a0\nat: jsr (%a0)", STACK},
      {"lea odd-8,%a1\nat: jmp 8(%a1)", STACK},
      {"at: jmp (odd,%pc)", STACK},
      {"at: jsr odd", STACK},
      {"lea table,%a1\n moveq #4,%d0\nat: jmp ([%a1,%d0.l])", STACK},   // through a table, indexed
      {"pea odd\nat: rts", STACK - 4},
      {"pea odd\nat: rtd #8", STACK - 4},
      {"pea odd\n move.w #0x1f,-(%sp)\nat: rtr", STACK - 6},
      {"move.w #0,-(%sp)\n pea odd\n move.w #0x0000,-(%sp)\nat: rte", STACK - 8},   // to user mode, were it run
      {"at: .short 0x6100, odd-.", STACK},                                           // bsr.w
      {"lea odd_exit,%a0\nat: jmp (%a0)", STACK},   // a word the model must not see stands there
  };
  for (bool stepped : {false, true}) {
    for (bool monitor : {false, true}) {
      for (const Jump& j : jumps) {
        std::string what = std::string(j.code) + (stepped ? " (stepped)" : "") + (monitor ? " (monitor)" : "");
        load(std::string(monitor ? "" : " move.l #handler,0xc\n") + R"(
 lea 0x2000,%a2
 moveq #0,%d5
 addq.l #1,%d3
 move.l %d3,(%a2)+
 )" + j.code + R"(
 nop
handler:
 move.l %sp,%a5
 trap #15
table: .long 0, odd
 .even
 .byte 0
odd: .byte 0x7a, 0x01, 0x4e, 0x4f    | moveq #1,%d5; trap #15, were it run
 .even
 .byte 0
odd_exit: .byte 0x48, 0x48, 0x4e, 0x4f   | bkpt #0
)");
        const uint8_t zeros[4] = {};
        cpu_write(cpu, 0x2000, zeros, 4);
        CpuContext start = context();
        start.d[3] = 0;
        cpu_set_context(cpu, start);
        CpuResult r = run_or_step(stepped);
        uint32_t at = label_address("at");
        uint32_t odd = label_address(std::string(j.code).find("odd_exit") != std::string::npos ? "odd_exit" : "odd");
        CpuContext x = context();
        EXPECT_EQ(x.d[5], 0u) << "nothing at the odd address ran: " << what;
        EXPECT_EQ(x.d[3], 1u) << what;
        EXPECT_EQ(x.a[2], 0x2004u) << what;
        EXPECT_EQ(long_at(0x2000), 1u) << what;
        if (monitor) {
          EXPECT_EQ(r.stop, CpuStop::Exception) << what;
          EXPECT_EQ(r.vector, 3) << what;
          EXPECT_EQ(r.fault_address, odd) << what;
          EXPECT_EQ(x.pc, at) << what;
          EXPECT_EQ(x.a[7], j.sp) << what;
          EXPECT_EQ(x.sr & 0xFF00, 0x2700) << what;
          continue;
        }
        ASSERT_EQ(r.stop, CpuStop::Trap15) << what << " vector " << r.vector << " at " << std::hex << cpu_pc(cpu);
        uint32_t sp = x.a[5];
        EXPECT_EQ(word_at(sp) & 0xFF00, 0x2700) << what;
        EXPECT_EQ(long_at(sp + 2), at) << what;
        EXPECT_EQ(word_at(sp + 6), 0xB00C) << what;
        EXPECT_EQ(word_at(sp + 0x0A), 0x5000) << what;
        EXPECT_EQ(long_at(sp + 0x24), odd) << "stage B address: " << what;
        EXPECT_EQ(sp + 92, j.sp) << what;
      }
    }
  }
}

// RTR, which the model lacks, is the board's own: the low byte of the word
// it pops is the CCR (the high byte is not SR's), then the PC. Free and
// stepped; popped from no memory, a bus error at the RTR.
TEST_F(CpuFixture, RtrRestoresTheConditionCodesAndReturns) {
  for (bool stepped : {false, true}) {
    load(R"(
 move.l #handler,0x8
 pea back
 move.w #0xa715,-(%sp)
 rtr
 nop
back: move.w %sr,%d4
 move.l %sp,%a5
 move.l #0xfffffe,%sp      | the CCR word in RAM, the PC past its end
at: rtr
handler: move.l %sp,%a6
 trap #15
)");
    CpuResult r = run_or_step(stepped);
    ASSERT_EQ(r.stop, CpuStop::Trap15) << stepped;
    CpuContext x = context();
    EXPECT_EQ(x.d[4] & 0xFFFF, 0x2715u) << stepped;
    EXPECT_EQ(x.a[5], STACK) << stepped;
    uint32_t sp = x.a[6];
    EXPECT_EQ(sp, 0xFFFFFEu - 32) << stepped;
    EXPECT_EQ(long_at(sp + 2), label_address("at")) << stepped;
    EXPECT_EQ(word_at(sp + 6), 0xA008) << stepped;
    EXPECT_EQ(word_at(sp + 0x0A), 0x0145) << "a long read of data " << stepped;
    EXPECT_EQ(long_at(sp + 0x10), 0x1000000u) << stepped;
  }
}

// The handler mends the odd return address and returns: the RTS runs again
// from its start and pops it once.
TEST_F(CpuFixture, ReturnFromAnOddReturnAddressFaultRunsTheReturnAgain) {
  for (bool stepped : {false, true}) {
    load(R"(
 move.l #handler,0xc
 pea back+1
 rts
 nop
back: move.l %sp,%a5
 trap #15
handler:
 subq.l #1,92(%sp)
 rte
)");
    CpuResult r = run_or_step(stepped);
    ASSERT_EQ(r.stop, CpuStop::Trap15) << stepped;
    EXPECT_EQ(context().a[5], STACK) << stepped;
  }
}

// Run freely: its calls and returns end blocks the board's free run looks at.
TEST_F(CpuFixture, CompiledIntegerCodeMatchesTheHost) {
  CpuResult r = run_compiled(
      cpu, C_SOURCE_TEXT(SAME_INTEGER_C) "\nunsigned results[13];\n"
                                         "void _start(void) { compute(results, 3); __asm__ volatile(\"trap #15\"); }\n",
      STACK);
  ASSERT_EQ(r.stop, CpuStop::Trap15) << "vector " << r.vector << " at " << std::hex << cpu_pc(cpu);
  unsigned expected[13];
  host::compute(expected, 3);
  EXPECT_EQ(expected[3], 1u) << "the host did not sort";
  for (int i = 0; i < 13; i++) EXPECT_EQ(long_at(label_address("results") + 4 * i), expected[i]) << "result " << i;
}

}  // namespace
