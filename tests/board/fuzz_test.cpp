// Random instruction streams on the board's processor: whatever a program
// does, the host goes on (the sanitizers watch the board's side of it).
#include <gtest/gtest.h>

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

}  // namespace
