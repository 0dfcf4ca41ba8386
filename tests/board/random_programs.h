// Random instruction streams for the board's processor: words drawn mostly at
// random, the rest from the instructions the board carries out itself and
// the ones the model stumbles on, with registers at the values that divide,
// compare and address badly. The test runs a few; bench_board_fuzz runs many.
#pragma once

#include <cstdint>
#include <random>

#include "board/board.h"
#include "board/cpu.h"

namespace random_programs {

constexpr uint32_t ORG = 0x1000;
constexpr int WORDS = 512;

// Opcode words with a free low part (register and mode fields).
constexpr uint16_t WORDS_OF_INTEREST[] = {
    0x4C41, 0x4C40, 0x81C1, 0x80C1, 0x00D0, 0x02D0, 0x04E8, 0x06C0, 0x06D0, 0x8141, 0x8189,
    0x4E7A, 0x4E7B, 0x50FA, 0x51FB, 0x57FC, 0x4848, 0x4E72, 0x027C, 0x0A7C, 0x007C, 0x46C0,
    0x40C0, 0x4E73, 0x4AFC, 0x4E40, 0x4E4F, 0x4ED0, 0x4E90, 0x4E75, 0xF200, 0xF227, 0xF27A,
    0xF248, 0xF310, 0xF350, 0x4180, 0x4100, 0xE9C0, 0x0EC0, 0x0CFC, 0x48E7, 0x4CDF, 0x2010,
    0x2080, 0x4EF0, 0x6000, 0x61FF, 0x4E7C, 0x4E74,
};
constexpr uint32_t VALUES[] = {0x80000000, 0xFFFFFFFF, 0, 1, 0x7FFFFFFF, 0x8000, 0xFFFF8000, 0x2000};

struct Totals {
  uint64_t programs = 0, runs = 0, exceptions = 0;
};

// Loads a program drawn from `random` at ORG, with the monitor's vectors and
// registers drawn too.
inline void load(Cpu* cpu, std::mt19937& random) {
  auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
  uint8_t vectors[1024];
  for (uint32_t v = 0; v < 256; v++) {
    uint32_t h = MONITOR_HANDLERS + 4 * v;
    for (int i = 0; i < 4; i++) vectors[4 * v + i] = uint8_t(h >> (24 - 8 * i));
  }
  uint8_t code[2 * WORDS];
  for (int i = 0; i < WORDS; i++) {
    uint16_t w = uint16_t(random());
    if (pick(4) == 0) w = uint16_t(WORDS_OF_INTEREST[pick(sizeof WORDS_OF_INTEREST / 2)] | (w & pick(2) * 0x3F));
    code[2 * i] = uint8_t(w >> 8);
    code[2 * i + 1] = uint8_t(w);
  }
  cpu_write(cpu, 0, vectors, sizeof vectors);
  cpu_write(cpu, ORG, code, sizeof code);
  CpuContext x;
  cpu_get_context(cpu, &x);
  for (int i = 0; i < 8; i++) {
    x.d[i] = pick(2) ? VALUES[pick(8)] : uint32_t(random());
    x.a[i] = pick(8) ? 0x2000 + pick(0x7C000) : uint32_t(random());
  }
  x.pc = ORG + 2 * pick(WORDS / 2);
  x.sr = uint16_t((pick(2) ? 0x2700 : 0x0000) | (pick(8) == 0 ? 0x8000 : 0) | pick(32));
  x.usp = 0x60000;
  x.isp = 0x70000;
  x.msp = 0x68000;
  x.a[7] = x.sr & 0x2000 ? x.isp : x.usp;
  x.vbr = 0;
  cpu_set_context(cpu, x);
}

// Runs `count` programs from `seed`, each for at most `slices` slices of
// `slice_blocks` blocks.
inline Totals run(uint64_t seed, int count, int slices, uint64_t slice_blocks) {
  std::mt19937 random{uint32_t(seed)};
  auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
  Totals t;
  Cpu* cpu = cpu_create();
  for (int p = 0; p < count; p++) {
    load(cpu, random);
    for (int s = 0; s < slices; s++) {
      CpuResult r = cpu_run(cpu, nullptr, 0, nullptr, slice_blocks);
      t.runs++;
      if (r.stop == CpuStop::Slice) continue;
      if (r.stop != CpuStop::Exception && r.stop != CpuStop::Trap15) break;
      t.exceptions++;
      cpu_set_pc(cpu, ORG + 2 * pick(WORDS));   // on somewhere else in the stream
    }
    t.programs++;
  }
  cpu_destroy(cpu);
  return t;
}

}  // namespace random_programs
