// The simulated board's speed: instructions a second of a free run on a loop,
// against unicorn running the same loop with no hooks at all, and the cost of
// one trace step through the processor interface. The 68881 loop's reference
// is unicorn's own 68881, which computes no exception bytes, FPIAR or
// quotient: a ceiling, not the goal. The fill loop stores a long in every
// other instruction, each store seen by the board's store hook. unicorn with
// nothing but an empty block hook is the most a board that counts its slices
// by blocks can reach.
#include <unicorn/unicorn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "board/board.h"
#include "board/cpu.h"

namespace {

using Clock = std::chrono::steady_clock;

// loop: addq.l #1,%d0; subq.l #1,%d1; bne.s loop; trap #15  (3 instructions a pass)
constexpr uint8_t LOOP[] = {0x52, 0x80, 0x53, 0x81, 0x66, 0xFA, 0x4E, 0x4F};
// fpu: fadd.x %fp1,%fp0; fmul.x %fp2,%fp0; addq.l #1,%d0; subq.l #1,%d1; bne.s fpu; trap #15
constexpr uint8_t FPU_LOOP[] = {0xF2, 0x00, 0x04, 0x22, 0xF2, 0x00, 0x08, 0x23, 0x52, 0x80,
                                0x53, 0x81, 0x66, 0xF2, 0x4E, 0x4F};
// fill: lea 0x10000,%a0; move.w #255,%d2; 1: move.l %d0,(%a0)+; dbra %d2,1b;
//       subq.l #1,%d1; bne.s fill; trap #15  (516 instructions a pass)
constexpr uint8_t FILL_LOOP[] = {0x41, 0xF9, 0x00, 0x01, 0x00, 0x00, 0x34, 0x3C, 0x00, 0xFF, 0x20,
                                 0xC0, 0x51, 0xCA, 0xFF, 0xFC, 0x53, 0x81, 0x66, 0xEC, 0x4E, 0x4F};
constexpr uint32_t ORG = 0x1000;
constexpr uint32_t PASSES = 30000000;
// As the built-in board and kestrel-sim run a program.
constexpr uint64_t SLICE_BLOCKS = MONITOR_RUN_SLICE_BLOCKS;
// Each figure is the median of this many rounds, the three runs of a loop taken in turn.
constexpr int ROUNDS = 5;

struct Loop {
  const uint8_t* code;
  uint32_t size, instructions, passes;
  const char* name;
  const char* reference;   // what unicorn with no hooks is for it
};
constexpr Loop INTEGER = {LOOP, sizeof LOOP, 3, PASSES, "loop", "unicorn with no hooks"};
constexpr Loop LOOPS[] = {
    INTEGER,
    {FPU_LOOP, sizeof FPU_LOOP, 5, PASSES / 100, "68881 loop", "unicorn's 68881"},
    {FILL_LOOP, sizeof FILL_LOOP, 516, PASSES / 3000, "fill loop", "unicorn with no hooks"},
};

double median(double (&x)[ROUNDS]) {
  std::sort(x, x + ROUNDS);
  return x[ROUNDS / 2];
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void empty_block_hook(uc_engine*, uint64_t, uint32_t, void*) {}

double bare_unicorn(const Loop& loop, bool block_hook) {
  uc_engine* uc;
  uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &uc);
  uc_ctl_set_cpu_model(uc, UC_CPU_M68K_M68020);
  uc_mem_map(uc, 0, 0x100000, UC_PROT_ALL);
  uc_mem_write(uc, ORG, loop.code, loop.size);
  uint32_t count = loop.passes, sr = 0x2700;
  uc_reg_write(uc, UC_M68K_REG_D1, &count);
  uc_reg_write(uc, UC_M68K_REG_SR, &sr);
  uc_hook hook;
  if (block_hook) uc_hook_add(uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(empty_block_hook), nullptr, 1, 0);
  auto start = Clock::now();
  uc_emu_start(uc, ORG, ORG + loop.size - 2, 0, 0);
  double s = seconds_since(start);
  uc_close(uc);
  return double(loop.instructions) * loop.passes / s;
}

// A board processor at the loop, set to go round `passes` times; FP0-FP2 1.0.
Cpu* loop_cpu(const Loop& loop, uint32_t passes) {
  Cpu* cpu = cpu_create();
  cpu_write(cpu, ORG, loop.code, loop.size);
  CpuContext x;
  cpu_get_context(cpu, &x);
  x.d[1] = passes;
  x.pc = ORG;
  x.sr = 0x2700;
  x.a[7] = 0x80000;
  const uint8_t one[12] = {0x3F, 0xFF, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 3; i++) std::copy(one, one + 12, x.fp[i]);
  cpu_set_context(cpu, x);
  return cpu;
}

double board_run(const Loop& loop) {
  Cpu* cpu = loop_cpu(loop, loop.passes);
  auto start = Clock::now();
  CpuResult r;
  do r = cpu_run(cpu, nullptr, 0, nullptr, SLICE_BLOCKS);
  while (r.stop == CpuStop::Slice);
  double s = seconds_since(start);
  if (r.stop != CpuStop::Trap15) std::printf("unexpected stop %d\n", int(r.stop));
  cpu_destroy(cpu);
  return double(loop.instructions) * loop.passes / s;
}

double step_microseconds() {
  Cpu* cpu = loop_cpu(INTEGER, 1000000);
  CpuContext x;
  constexpr int STEPS = 20000;
  auto start = Clock::now();
  for (int i = 0; i < STEPS; i++) cpu_step(cpu);
  double s = seconds_since(start);
  // A trace step of the monitor also stores the context for the host.
  auto start_context = Clock::now();
  for (int i = 0; i < STEPS / 10; i++) cpu_get_context(cpu, &x);
  double c = seconds_since(start_context);
  cpu_destroy(cpu);
  std::printf("context store:             %8.2f us\n", c / (STEPS / 10) * 1e6);
  return s / STEPS * 1e6;
}

}  // namespace

int main() {
  for (const Loop& loop : LOOPS) {
    double bare[ROUNDS], hooked[ROUNDS], board[ROUNDS];
    for (int i = 0; i < ROUNDS; i++) {
      bare[i] = bare_unicorn(loop, false);
      hooked[i] = bare_unicorn(loop, true);
      board[i] = board_run(loop);
    }
    double b = median(bare), h = median(hooked), r = median(board);
    std::printf("%-11s %-22s %8.1f M instructions/s\n", loop.name, loop.reference, b / 1e6);
    std::printf("%-11s %-22s %8.1f M instructions/s (%.1f%%)\n", loop.name, "... empty block hook",
                h / 1e6, 100.0 * h / b);
    std::printf("%-11s %-22s %8.1f M instructions/s (%.1f%%)\n", loop.name, "board free run", r / 1e6,
                100.0 * r / b);
  }
  double step = step_microseconds();
  std::printf("trace step:                %8.2f us\n", step);
  return 0;
}
