// The simulated board's processor: an MC68020 with an MC68881 on unicorn,
// with 16 MiB of RAM at 0, 64 KiB of ROM at 0xFFFF0000 and nothing elsewhere.
//
// The interface is what a monitor needs: the whole register context, memory
// as the monitor sees it, one instruction, and runs that stop at a set of
// addresses, on TRAP #15, on an exception left to the monitor, or when
// abandoned.
#pragma once

#include <atomic>
#include <cstdint>

// Big-endian values in target memory and in the monitor's save area.
inline uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
inline void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
inline void put32(uint8_t* p, uint32_t v) { put16(p, uint16_t(v >> 16)); put16(p + 2, uint16_t(v)); }

constexpr uint32_t RAM_SIZE = 0x1000000;
constexpr uint32_t ROM_BASE = 0xFFFF0000;
constexpr uint32_t ROM_SIZE = 0x10000;

// The monitor's exception handlers: one 4-byte entry per vector in ROM. An
// exception whose vector points into this table stops the program.
constexpr uint32_t MONITOR_HANDLERS = 0xFFFF0400;
constexpr uint32_t MONITOR_HANDLERS_END = MONITOR_HANDLERS + 256 * 4;

struct CpuContext {
  uint32_t d[8];
  uint32_t a[8];        // a[7] is the active stack pointer
  uint32_t pc;
  uint16_t sr;
  uint32_t msp, usp, isp, vbr, sfc, dfc, cacr, caar;
  uint8_t fp[8][12];    // extended precision, memory format
  uint32_t fpcr, fpsr, fpiar;
};

enum class CpuStop {
  Step,         // the one instruction was executed
  Breakpoint,   // the PC reached one of the stop addresses
  Trap15,       // TRAP #15: the program hands control back
  Exception,    // an exception whose vector points at the monitor
  Abandoned,    // the abandon flag was raised
  Slice,        // the run used up its slice; call again to go on
  Halted,       // STOP: nothing on this board would ever wake it
};

struct CpuResult {
  CpuStop stop;
  int vector;            // for Exception: the vector number
  uint32_t fault_address;  // for a bus error: the address accessed
};

struct Cpu;

Cpu* cpu_create();
void cpu_destroy(Cpu* cpu);

void cpu_get_context(Cpu* cpu, CpuContext* context);
void cpu_set_context(Cpu* cpu, const CpuContext& context);
uint32_t cpu_pc(Cpu* cpu);
void cpu_set_pc(Cpu* cpu, uint32_t pc);

// Memory as the monitor sees it: no memory reads 0xFF, writes go to RAM only.
uint8_t cpu_read_byte(Cpu* cpu, uint32_t address);
void cpu_read(Cpu* cpu, uint32_t address, uint8_t* bytes, uint32_t count);
void cpu_write(Cpu* cpu, uint32_t address, const uint8_t* bytes, uint32_t count);
void cpu_fill(Cpu* cpu, uint32_t first, uint32_t last, uint8_t value);
// The board's own access to ROM, for putting the monitor's code there.
void cpu_write_rom(Cpu* cpu, uint32_t address, const uint8_t* bytes, uint32_t count);

// Executes exactly one instruction (an exception taken through a user
// handler counts as the instruction; the PC is then the handler's first).
CpuResult cpu_step(Cpu* cpu);

// Runs from the current PC until it reaches one of the stops (the
// instruction at the current PC is always executed first), TRAP #15, an
// exception left to the monitor, the abandon flag, or about `slice_blocks`
// translated blocks: up to 65,536 counted, a longer slice timed at 4 ns a
// block, since counting them costs the model a sixth of its speed. On a stop
// the context is the program's at that point (for TRAP #15 and exceptions:
// as stacked, PC past a TRAP).
CpuResult cpu_run(Cpu* cpu, const uint32_t* stops, int stop_count,
                  const std::atomic<bool>* abandon, uint64_t slice_blocks);
