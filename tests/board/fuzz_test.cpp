// Random instruction streams on the board's processor: whatever a program
// does, the host goes on (the sanitizers watch the board's side of it).
#include <gtest/gtest.h>

#include <vector>

#include "random_programs.h"

namespace {

// Short slices, counted, and the line's, timed.
TEST(RandomPrograms, NothingTheyDoStopsTheHost) {
  struct Pass { uint64_t seed, slice; };
  for (Pass p : {Pass{1, 200}, Pass{2, 200}, Pass{3, MONITOR_RUN_SLICE_BLOCKS}, Pass{4, MONITOR_RUN_SLICE_BLOCKS}}) {
    random_programs::Totals t = random_programs::run(p.seed, 40, 8, p.slice);
    EXPECT_EQ(t.programs, 40u) << "seed " << p.seed;
    EXPECT_GT(t.exceptions, 0u) << "seed " << p.seed;
  }
}

// A timed slice's free run and a counted one (each undone and done again to
// find a fault or an odd jump) stop a program at the same place, with the
// same registers and memory.
TEST(RandomPrograms, FreeAndCountedRunsStopAlike) {
  Cpu* counted = cpu_create();
  Cpu* timed = cpu_create();
  std::mt19937 a{5}, b{5};
  auto first_stop = [](Cpu* cpu, uint64_t slice, int slices) {
    CpuResult r;
    for (int s = 0; s < slices && (r = cpu_run(cpu, nullptr, 0, nullptr, slice)).stop == CpuStop::Slice; s++) {
    }
    return r;
  };
  auto memory = [](Cpu* cpu) {
    std::vector<uint8_t> m(0x80000);
    cpu_read(cpu, 0, m.data(), uint32_t(m.size()));
    return m;
  };
  int compared = 0;
  for (int p = 0; p < 60; p++) {
    random_programs::load(counted, a);
    random_programs::load(timed, b);
    CpuResult rc = first_stop(counted, 60000, 40), rt = first_stop(timed, MONITOR_RUN_SLICE_BLOCKS, 8);
    if (rc.stop == CpuStop::Slice || rt.stop == CpuStop::Slice) continue;   // still going: not comparable
    compared++;
    CpuContext xc, xt;
    cpu_get_context(counted, &xc);
    cpu_get_context(timed, &xt);
    EXPECT_EQ(int(rc.stop), int(rt.stop)) << "program " << p;
    EXPECT_EQ(rc.vector, rt.vector) << "program " << p;
    EXPECT_EQ(xc.pc, xt.pc) << "program " << p;
    EXPECT_EQ(xc.sr, xt.sr) << "program " << p;
    for (int i = 0; i < 8; i++) {
      EXPECT_EQ(xc.d[i], xt.d[i]) << "program " << p << " D" << i;
      EXPECT_EQ(xc.a[i], xt.a[i]) << "program " << p << " A" << i;
    }
    EXPECT_TRUE(memory(counted) == memory(timed)) << "program " << p;
  }
  EXPECT_GT(compared, 30);
  cpu_destroy(counted);
  cpu_destroy(timed);
}

}  // namespace
