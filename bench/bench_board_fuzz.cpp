// The board over many random instruction streams: the longer run of the
// test's fuzzing. Prints the programs, runs and exceptions it went through.
//   bench_board_fuzz [PROGRAMS] [SEED]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tests/board/random_programs.h"

int main(int argc, char** argv) {
  int programs = argc > 1 ? std::atoi(argv[1]) : 2000;
  uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 0) : 17;
  auto start = std::chrono::steady_clock::now();
  random_programs::Totals t = random_programs::run(seed, programs, 8, MONITOR_RUN_SLICE_BLOCKS);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("random programs: %llu, runs %llu, exceptions %llu, %.1f s (%.0f programs/s)\n",
              static_cast<unsigned long long>(t.programs), static_cast<unsigned long long>(t.runs),
              static_cast<unsigned long long>(t.exceptions), s, double(t.programs) / s);
  return 0;
}
