// The board at power-on: vectors, ROM, the demonstration program and the
// register context the monitor starts the user with.
#include "board/board.h"

#include <cstring>
#include <vector>

namespace {

// board/demo.s assembled at 0x400.
constexpr uint16_t DEMO_WORDS[] = {
    0x41F8, 0x2000,                                  // start: lea 0x2000,%a0
    0x7209,                                          //        moveq #9,%d1
    0x7400,                                          //        moveq #0,%d2
    0x700A,                                          // loop:  moveq #10,%d0
    0x9041,                                          //        sub.w %d1,%d0
    0x6128,                                          //        bsr.s square
    0x20C0,                                          //        move.l %d0,(%a0)+
    0xD480,                                          //        add.l %d0,%d2
    0x51C9, 0xFFF4,                                  //        dbra %d1,loop
    0xF202, 0x4000,                                  //        fmove.l %d2,%fp0
    0xF200, 0x0004,                                  //        fsqrt.x %fp0
    0xF23C, 0x5423, 0x4004, 0x0000, 0x0000, 0x0000,  //        fmul.d #2.5,%fp0
    0xF203, 0x6000,                                  //        fmove.l %fp0,%d3
    0xF200, 0x5C80,                                  //        fmovecr #0,%fp1
    0x4E4F,                                          //        trap #15
    0x60CA,                                          //        bra.s start
    0xC0C0,                                          // square: mulu.w %d0,%d0
    0x4E75,                                          //        rts
};

constexpr char ROM_IDENT[] = "KESTREL 68020/68881 SIMULATED BOARD ROM";


}  // namespace

void board_power_on(Cpu* cpu) {
  // ROM: reset vectors, identification, and the monitor's handler table, whose
  // entries hand back with TRAP #15 should a program jump into them.
  std::vector<uint8_t> rom(0x400 + 256 * 4);
  put32(&rom[0], INITIAL_ISP);
  put32(&rom[4], DEMO_ADDRESS);
  std::memcpy(&rom[8], ROM_IDENT, sizeof ROM_IDENT);
  for (int v = 0; v < 256; v++) {
    uint8_t* entry = &rom[MONITOR_HANDLERS - ROM_BASE + 4 * v];
    entry[0] = 0x4E; entry[1] = 0x4F;   // trap #15
    entry[2] = 0x4E; entry[3] = 0x71;   // nop
  }
  cpu_write_rom(cpu, ROM_BASE, rom.data(), uint32_t(rom.size()));

  uint8_t vectors[256 * 4];
  put32(&vectors[0], INITIAL_ISP);
  put32(&vectors[4], DEMO_ADDRESS);
  for (uint32_t v = 2; v < 256; v++) put32(&vectors[4 * v], MONITOR_HANDLERS + 4 * v);
  cpu_write(cpu, 0, vectors, sizeof vectors);

  uint8_t demo[sizeof DEMO_WORDS];
  for (size_t i = 0; i < sizeof DEMO_WORDS / 2; i++) {
    demo[2 * i] = uint8_t(DEMO_WORDS[i] >> 8);
    demo[2 * i + 1] = uint8_t(DEMO_WORDS[i]);
  }
  cpu_write(cpu, DEMO_ADDRESS, demo, sizeof demo);

  CpuContext x = {};
  x.pc = DEMO_ADDRESS;
  x.sr = 0x2700;
  x.isp = x.a[7] = INITIAL_ISP;
  x.msp = INITIAL_MSP;
  x.usp = INITIAL_USP;
  cpu_set_context(cpu, x);
}
