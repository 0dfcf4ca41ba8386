// The simulated board's speed: instructions a second of a free run on a loop,
// against unicorn running the same loop with no hooks at all, and the cost of
// one trace step through the processor interface.
#include <unicorn/unicorn.h>

#include <chrono>
#include <cstdio>

#include "board/cpu.h"

namespace {

using Clock = std::chrono::steady_clock;

// loop: addq.l #1,%d0; subq.l #1,%d1; bne.s loop; trap #15  (3 instructions a pass)
constexpr uint8_t LOOP[] = {0x52, 0x80, 0x53, 0x81, 0x66, 0xFA, 0x4E, 0x4F};
constexpr uint32_t ORG = 0x1000;
constexpr uint32_t PASSES = 30000000;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double bare_unicorn() {
  uc_engine* uc;
  uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &uc);
  uc_ctl_set_cpu_model(uc, UC_CPU_M68K_M68020);
  uc_mem_map(uc, 0, 0x100000, UC_PROT_ALL);
  uc_mem_write(uc, ORG, LOOP, sizeof LOOP);
  uint32_t count = PASSES, sr = 0x2700;
  uc_reg_write(uc, UC_M68K_REG_D1, &count);
  uc_reg_write(uc, UC_M68K_REG_SR, &sr);
  auto start = Clock::now();
  uc_emu_start(uc, ORG, ORG + 6, 0, 0);
  double s = seconds_since(start);
  uc_close(uc);
  return 3.0 * PASSES / s;
}

// A board processor at the loop, set to go round `passes` times.
Cpu* loop_cpu(uint32_t passes) {
  Cpu* cpu = cpu_create();
  cpu_write(cpu, ORG, LOOP, sizeof LOOP);
  CpuContext x;
  cpu_get_context(cpu, &x);
  x.d[1] = passes;
  x.pc = ORG;
  x.sr = 0x2700;
  x.a[7] = 0x80000;
  cpu_set_context(cpu, x);
  return cpu;
}

double board_run() {
  Cpu* cpu = loop_cpu(PASSES);
  auto start = Clock::now();
  CpuResult r;
  do r = cpu_run(cpu, nullptr, 0, nullptr, 20000);
  while (r.stop == CpuStop::Slice);
  double s = seconds_since(start);
  if (r.stop != CpuStop::Trap15) std::printf("unexpected stop %d\n", int(r.stop));
  cpu_destroy(cpu);
  return 3.0 * PASSES / s;
}

double step_microseconds() {
  Cpu* cpu = loop_cpu(1000000);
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
  double bare = bare_unicorn();
  double board = board_run();
  std::printf("loop, unicorn with no hooks: %8.1f M instructions/s\n", bare / 1e6);
  std::printf("loop, board free run:        %8.1f M instructions/s (%.0f%%)\n", board / 1e6,
              100.0 * board / bare);
  double step = step_microseconds();
  std::printf("trace step:                %8.2f us\n", step);
  return 0;
}
