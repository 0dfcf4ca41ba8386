// A small program planted at 0x400 for the end-to-end tests, assembled with
// GNU as (m68k-linux-gnu-as -m68020 -m68881):
//   400 moveq #1,%d0                 7001
//   402 bsr.s sub                    6126
//   404 move.l 0x12345678,0x9abcdef0 23F9 1234 5678 9ABC / DEF0 (a continuation row)
//   40E fmove.x %fp0,%fp1            F200 0080
//   412 jsr (%a0)                    4E90
//   414 lea 0x12345678,%a0           41F9 1234 5678
//   41A move.l (0x12345678,%a0,%d0.l*4),(0x9abcdef0,%a1,%d1.l*8)
//                                    23B0 0D30 1234 5678 / 1F30 9ABC DEF0
//   428 nop                          4E71
//   42A sub: rts                     4E75
//   42C rte                          4E73
//   42E .word 0xffff                 FFFF (no instruction)
//   430 nop                          4E71
// and zero bytes after it. On the command screen of 25 rows the lines are
// rows 1-14 in that order, the two continuation rows on rows 4 and 9.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "support/harness.h"
#include "src/link/protocol.h"

inline std::vector<uint8_t> test_program()
{
  static const uint8_t Code[] = {
      0x70, 0x01, 0x61, 0x26, 0x23, 0xf9, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0, 0xf2, 0x00,
      0x00, 0x80, 0x4e, 0x90, 0x41, 0xf9, 0x12, 0x34, 0x56, 0x78, 0x23, 0xb0, 0x0d, 0x30, 0x12, 0x34,
      0x56, 0x78, 0x1f, 0x30, 0x9a, 0xbc, 0xde, 0xf0, 0x4e, 0x71, 0x4e, 0x75, 0x4e, 0x73, 0xff, 0xff,
      0x4e, 0x71,
  };
  std::vector<uint8_t> page(512, 0);
  std::copy(std::begin(Code), std::end(Code), page.begin());
  return page;
}

// The rows of the program on the split window.
enum ProgramRow {
  ROW_MOVEQ = 1, ROW_BSR = 2, ROW_MOVE_ABS = 3, ROW_MOVE_ABS_MORE = 4, ROW_FMOVE = 5, ROW_JSR = 6,
  ROW_LEA = 7, ROW_MOVE_INDEXED = 8, ROW_MOVE_INDEXED_MORE = 9, ROW_NOP = 10, ROW_RTS = 11,
  ROW_RTE = 12, ROW_NO_INSTRUCTION = 13,
};

// Register bytes as the windows show them: two lower-case digits a byte.
inline std::string image_hex(int offset, int bytes)
{
  static const char Digits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < bytes; ++i) {
    text.push_back(Digits[RegisterImage[offset + i] >> 4]);
    text.push_back(Digits[RegisterImage[offset + i] & 15]);
  }
  return text;
}

// PC far from the windows and no breakpoints, so that no line is coloured.
constexpr uint32_t QUIET_PC = 0x10000;
inline void plant_quiet_registers()
{
  plant_registers([] {
    set_image_long(REG_PC, QUIET_PC);
    for (int i = 0; i < 8; ++i) set_image_long(REG_BP0 + 4 * i, 0);
  });
}

// The test program planted, then the readiness key.
inline void start_with_program()
{
  plant(0x400, test_program());
  plant_quiet_registers();
  answer_ready();
}
