// A board processor with a program assembled at ORG, for the tests of the
// processor interface.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assemble.h"
#include "board/cpu.h"

namespace board_test {

constexpr uint32_t ORG = 0x1000;
constexpr uint32_t STACK = 0x70000;

struct CpuFixture : ::testing::Test {
  Cpu* cpu = cpu_create();
  ~CpuFixture() override { cpu_destroy(cpu); }

  // Loads a program at ORG, points every vector at the monitor, and starts
  // in supervisor mode on the interrupt stack.
  void load(const std::string& source) {
    std::vector<uint8_t> code = assemble(source, ORG);
    cpu_write(cpu, ORG, code.data(), uint32_t(code.size()));
    for (uint32_t v = 0; v < 256; v++) set_vector(v, MONITOR_HANDLERS + 4 * v);
    CpuContext x = context();
    x.pc = ORG;
    x.sr = 0x2700;
    x.a[7] = STACK;
    x.vbr = 0;
    cpu_set_context(cpu, x);
  }
  void set_vector(uint32_t v, uint32_t handler) {
    uint8_t b[4] = {uint8_t(handler >> 24), uint8_t(handler >> 16), uint8_t(handler >> 8), uint8_t(handler)};
    cpu_write(cpu, v * 4, b, 4);
  }
  CpuContext context() {
    CpuContext x;
    cpu_get_context(cpu, &x);
    return x;
  }
  uint32_t long_at(uint32_t a) {
    uint8_t b[4];
    cpu_read(cpu, a, b, 4);
    return uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
  }
  uint16_t word_at(uint32_t a) { return uint16_t(long_at(a) >> 16); }
  // To the end of the program: run freely, or one cpu_step at a time while
  // each is a step (bounded: a program that never stops fails, not hangs).
  CpuResult run_or_step(bool stepped) {
    if (!stepped) return run_to({});
    CpuResult r;
    for (int k = 0; k < 1000 && (r = cpu_step(cpu)).stop == CpuStop::Step; k++) {
    }
    return r;
  }
  CpuResult run_to(std::initializer_list<uint32_t> stops) {
    std::vector<uint32_t> s(stops);
    CpuResult r;
    do r = cpu_run(cpu, s.data(), int(s.size()), nullptr, 100000);
    while (r.stop == CpuStop::Slice);
    return r;
  }
};

}  // namespace board_test

using board_test::CpuFixture;
using board_test::ORG;
using board_test::STACK;
