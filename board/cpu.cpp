// The board's processor on unicorn's 68020 model.
//
// What this model does not do right is worked around here, not trusted:
// - Stopping inside a translated block loses the condition codes, so every
//   stop is at a block boundary: breakpoints and single steps are unicorn
//   "exits", the next block of a step and the end of a slice are stopped from
//   the block hook. No code hook and no instruction count is ever used.
// - The register API shows SR without its CCR bits and has no control or
//   floating-point registers: small routines in ROM move them through data
//   registers and scratch memory.
// - With an interrupt hook the model takes no exception itself: entry (frame
//   formats 0 and 2, vector from the VBR table) and RTE are done here.
// - BKPT hangs the model, MOVEC of CAAR or of a register the 68020 lacks
//   aborts it, and it gets TRAPcc wrong: blocks that may hold such words are
//   stepped, and the word is carried out here before the model sees it.
// - Its 68881 lacks FPIAR, the exception bytes, the state frames and much
//   else: every coprocessor word is carried out by board/fpu.cpp, whose
//   register file is the only one.
#include "board/cpu.h"

#include "board/fpu.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// ROM routines, assembled from board/cpu_stubs.s (placed at STUB_BASE).
constexpr uint32_t STUB_BASE = 0xFFFF8000;
constexpr uint32_t STUB_EXIT = 0xFFFF8FF0;   // every routine ends with a jump here
constexpr uint32_t STUB_CCR = STUB_BASE + 0x00;
constexpr uint32_t STUB_SAVE = STUB_BASE + 0x06;
constexpr uint32_t STUB_LOAD = STUB_BASE + 0x26;
constexpr uint32_t STUB_VBR = STUB_BASE + 0x46;
constexpr uint16_t STUB_WORDS[] = {
    0x42C0, 0x4EF8, 0x8FF0,                          // ccr:  move.w %ccr,%d0; jmp EXIT
    0x4E7A, 0x1800, 0x4E7A, 0x2803, 0x4E7A, 0x3804,  // save: movec usp,d1; msp,d2; isp,d3
    0x4E7A, 0x4801, 0x4E7A, 0x5000, 0x4E7A, 0x6001,  //       movec vbr,d4; sfc,d5; dfc,d6
    0x4E7A, 0x7002,                                  //       movec cacr,d7
    0x4EF8, 0x8FF0,                                  //       jmp EXIT
    0x4E7B, 0x1800, 0x4E7B, 0x2803, 0x4E7B, 0x3804,  // load: movec d1,usp; d2,msp; d3,isp
    0x4E7B, 0x4801, 0x4E7B, 0x5000, 0x4E7B, 0x6001,  //       movec d4,vbr; d5,sfc; d6,dfc
    0x4E7B, 0x7002,                                  //       movec d7,cacr
    0x4EF8, 0x8FF0,                                  //       jmp EXIT
    0x4E7A, 0x1801, 0x4EF8, 0x8FF0,                  // vbr:  movec vbr,d1; jmp EXIT
};
static_assert(sizeof STUB_WORDS == 0x4E);

constexpr uint16_t SR_S = 0x2000, SR_M = 0x1000, SR_TRACE = 0xC000;
constexpr uint16_t CCR_V = 0x02;

// Unicorn's exception numbers that are not vectors.
constexpr uint32_t INTNO_RTE = 256;

// The longest 68020 instruction is 11 words; one step stops at any of the
// addresses it may fall through to.
constexpr int MAX_INSTRUCTION_WORDS = 11;

// Control registers the model's MOVEC handles itself (CAAR is kept here).
constexpr uint16_t CR_CAAR = 0x802;
constexpr uint16_t MODEL_CONTROL_REGISTERS[] = {0x000, 0x001, 0x002, 0x800, 0x801, 0x803, 0x804};

enum class Mode { Helper, Step, Run };

struct ScanEntry {
  uint32_t address;
  uint32_t size;     // 0: empty
  bool special;
};
constexpr int SCAN_CACHE_SIZE = 4096;

}  // namespace

struct Cpu {
  uc_engine* uc = nullptr;
  std::vector<uint8_t> ram = std::vector<uint8_t>(RAM_SIZE);
  std::vector<uint8_t> rom = std::vector<uint8_t>(ROM_SIZE);   // a copy of the model's ROM
  uint32_t caar = 0;   // not in the model: kept here
  Fpu fpu;

  std::vector<uint64_t> exits;
  Mode mode = Mode::Helper;
  int step_blocks = 0;
  uint64_t blocks = 0, slice = 0;
  const std::atomic<bool>* abandon = nullptr;
  bool abandoned = false, sliced = false;
  bool exception_pending = false;
  uint32_t exception_number = 0;
  bool fault = false;
  uint32_t fault_address = 0;
  bool special_pending = false;
  uint32_t special_block = 0, special_size = 0;
  // Words carried out here that runs have met: exits of the model, so that
  // the code around them runs translated rather than stepped.
  std::vector<uint64_t> special_exits;
  std::vector<uint64_t> hazard_exits;   // see note_hazards
  ScanEntry scan[SCAN_CACHE_SIZE] = {};
};

namespace {

uint32_t reg(Cpu* c, int r) {
  uint32_t v = 0;
  uc_reg_read(c->uc, r, &v);
  return v;
}
void set_reg(Cpu* c, int r, uint32_t v) { uc_reg_write(c->uc, r, &v); }

uint8_t* memory_at(Cpu* c, uint32_t address, uint32_t count) {
  if (address < RAM_SIZE && count <= RAM_SIZE - address) return &c->ram[address];
  if (address >= ROM_BASE && count <= ROM_SIZE - (address - ROM_BASE)) return &c->rom[address - ROM_BASE];
  return nullptr;
}


// A word in memory as the processor fetches it; 0 where there is none.
uint16_t fetch16(Cpu* c, uint32_t address) {
  const uint8_t* p = memory_at(c, address, 2);
  return p ? be16(p) : 0;
}

// Blocks translated under the old exits would still stop (or run on) where
// those were: each block that may reach a changed address is translated
// again. A block never spans more than a page of code.
void forget_blocks_reaching(Cpu* c, uint64_t address) {
  constexpr uint64_t PAGE = 0x1000;
  uint64_t first = address > PAGE ? address - PAGE : 0;
  uc_ctl_remove_cache(c->uc, first, address + 2);
}

void set_exits(Cpu* c, std::vector<uint64_t> exits) {
  exits.push_back(STUB_EXIT);
  if (exits == c->exits) return;
  for (uint64_t a : c->exits)
    if (a != STUB_EXIT) forget_blocks_reaching(c, a);
  for (uint64_t a : exits)
    if (a != STUB_EXIT) forget_blocks_reaching(c, a);
  c->exits = exits;
  uc_ctl_set_exits(c->uc, c->exits.data(), c->exits.size());
}


void run_helper(Cpu* c, uint32_t entry) {
  c->mode = Mode::Helper;
  uc_emu_start(c->uc, entry, 0, 0, 0);
}

// SR with its condition codes, which the register API does not show.
uint16_t full_sr(Cpu* c) {
  uint32_t pc = reg(c, UC_M68K_REG_PC), d0 = reg(c, UC_M68K_REG_D0);
  uint16_t sr = uint16_t(reg(c, UC_M68K_REG_SR) & 0xFFE0);
  run_helper(c, STUB_CCR);
  sr |= uint16_t(reg(c, UC_M68K_REG_D0) & 0x1F);
  set_reg(c, UC_M68K_REG_D0, d0);
  set_reg(c, UC_M68K_REG_PC, pc);
  return sr;
}

uint32_t read_vbr(Cpu* c) {
  uint32_t pc = reg(c, UC_M68K_REG_PC), d1 = reg(c, UC_M68K_REG_D1);
  uint16_t sr = full_sr(c);
  set_reg(c, UC_M68K_REG_SR, sr | SR_S);
  run_helper(c, STUB_VBR);
  uint32_t vbr = reg(c, UC_M68K_REG_D1);
  set_reg(c, UC_M68K_REG_SR, sr);
  set_reg(c, UC_M68K_REG_D1, d1);
  set_reg(c, UC_M68K_REG_PC, pc);
  return vbr;
}

// Bytes of extension words that an effective address adds to an instruction
// whose extension for it starts at `at`.
uint32_t ea_extension_bytes(Cpu* c, int mode, int r, int size, uint32_t at) {
  auto indexed = [&](uint32_t p) -> uint32_t {
    uint16_t ext = fetch16(c, p);
    if (!(ext & 0x100)) return 2;
    constexpr uint32_t displacement[] = {0, 0, 2, 4};
    uint32_t n = 2 + displacement[(ext >> 4) & 3];
    if (ext & 7) n += displacement[ext & 3];
    return n;
  };
  switch (mode) {
    case 5: return 2;
    case 6: return indexed(at);
    case 7:
      switch (r) {
        case 0: case 2: return 2;
        case 1: return 4;
        case 3: return indexed(at);
        case 4: return size == 4 ? 4 : 2;
      }
  }
  return 0;
}

// Length of the instructions whose exceptions stack the next instruction's
// address: DIVU/DIVS (word and long) and CHK.
uint32_t trapping_length(Cpu* c, uint32_t insn) {
  uint16_t op = fetch16(c, insn);
  int mode = (op >> 3) & 7, r = op & 7;
  if ((op & 0xFFC0) == 0x4C40) return 4 + ea_extension_bytes(c, mode, r, 4, insn + 4);  // DIVx.L
  if ((op & 0xF0C0) == 0x80C0) return 2 + ea_extension_bytes(c, mode, r, 2, insn + 2);  // DIVx.W
  if ((op & 0xF1C0) == 0x4180) return 2 + ea_extension_bytes(c, mode, r, 2, insn + 2);  // CHK.W
  if ((op & 0xF1C0) == 0x4100) return 2 + ea_extension_bytes(c, mode, r, 4, insn + 2);  // CHK.L
  return 2;
}

CpuResult done(CpuStop stop, int vector = 0, uint32_t address = 0) { return {stop, vector, address}; }

// Takes exception `vector` as the 68020 does: through the program's handler,
// or, when the vector still points at the monitor, by stopping with the
// context as it would be stacked (PC = `next`).
CpuResult take_exception(Cpu* c, int vector, int format, uint32_t insn, uint32_t next,
                         uint32_t fault_address = 0) {
  uint32_t vbr = read_vbr(c);
  const uint8_t* entry = memory_at(c, vbr + uint32_t(vector) * 4, 4);
  uint32_t handler = entry ? be32(entry) : MONITOR_HANDLERS;
  if (handler >= MONITOR_HANDLERS && handler < MONITOR_HANDLERS_END) {
    set_reg(c, UC_M68K_REG_PC, next);
    return done(CpuStop::Exception, vector, fault_address);
  }
  uint16_t sr = full_sr(c);
  set_reg(c, UC_M68K_REG_SR, uint16_t((sr | SR_S) & ~SR_TRACE));   // switches A7
  uint32_t size = format == 9 ? 20 : format == 2 ? 12 : 8;
  uint32_t sp = reg(c, UC_M68K_REG_A7) - size;
  uint8_t* frame = memory_at(c, sp, size);
  if (!frame) {   // no stack to take it on: the monitor takes over
    set_reg(c, UC_M68K_REG_SR, sr);
    set_reg(c, UC_M68K_REG_PC, next);
    return done(CpuStop::Exception, 2, sp);
  }
  put16(frame, sr);
  put32(frame + 2, next);
  put16(frame + 6, uint16_t(format << 12 | vector * 4));
  if (format == 2 || format == 9) put32(frame + 8, insn);
  if (format == 9) std::memset(frame + 12, 0, 8);   // the coprocessor's internal registers
  uc_ctl_remove_cache(c->uc, sp, sp + size);
  set_reg(c, UC_M68K_REG_A7, sp);
  set_reg(c, UC_M68K_REG_PC, handler);
  return done(CpuStop::Step);
}

CpuResult return_from_exception(Cpu* c) {
  uint32_t sp = reg(c, UC_M68K_REG_A7);
  const uint8_t* frame = memory_at(c, sp, 8);
  if (!frame) return take_exception(c, 2, 0, reg(c, UC_M68K_REG_PC), reg(c, UC_M68K_REG_PC), sp);
  uint32_t size;
  switch (frame[6] >> 4) {
    case 0: size = 8; break;
    case 2: size = 12; break;
    case 9: size = 20; break;
    default: {   // format error, reported at the RTE
      uint32_t pc = reg(c, UC_M68K_REG_PC);
      return take_exception(c, 14, 0, pc, pc);
    }
  }
  uint16_t sr = be16(frame);
  uint32_t pc = be32(frame + 2);
  set_reg(c, UC_M68K_REG_A7, sp + size);
  set_reg(c, UC_M68K_REG_SR, sr);   // switches A7 to the stack of the new mode
  set_reg(c, UC_M68K_REG_PC, pc);
  return done(CpuStop::Step);
}

// An exception the model reported through the interrupt hook. The PC it
// leaves differs by kind: at the instruction for TRAP, DIV and the illegal
// kinds, one word past its start for CHK.
CpuResult reported_exception(Cpu* c, uint32_t number) {
  uint32_t pc = reg(c, UC_M68K_REG_PC);
  if (number == INTNO_RTE) return return_from_exception(c);
  if (number > 255) return take_exception(c, 4, 0, pc, pc);
  int vector = int(number);
  switch (vector) {
    case 5: return take_exception(c, 5, 2, pc, pc + trapping_length(c, pc));
    case 6: return take_exception(c, 6, 2, pc - 2, pc - 2 + trapping_length(c, pc - 2));
    case 4:
      if (fetch16(c, pc) == 0x4E76) {   // TRAPV, which this model calls illegal
        if (!(full_sr(c) & CCR_V)) {
          set_reg(c, UC_M68K_REG_PC, pc + 2);
          return done(CpuStop::Step);
        }
        return take_exception(c, 7, 2, pc, pc + 2);
      }
      break;
  }
  if (vector >= 32 && vector <= 47) {
    if (vector == 47) {
      set_reg(c, UC_M68K_REG_PC, pc + 2);
      return done(CpuStop::Trap15);
    }
    return take_exception(c, vector, 0, pc, pc + 2);
  }
  return take_exception(c, vector, 0, pc, pc);
}

// Words the model must never see: it hangs on BKPT, aborts on MOVEC of CAAR
// or of a register the 68020 lacks, never wakes from STOP, and decodes
// TRAPcc with the wrong length and without trapping; and the coprocessor's.
enum class Special { None, Bkpt, Stop, Movec, Trapcc, Fpu };

Special special_at(Cpu* c, uint32_t address) {
  uint16_t w = fetch16(c, address);
  if ((w & 0xFFF8) == 0x4848) return Special::Bkpt;
  if (w == 0x4E72) return Special::Stop;
  if ((w & 0xF0F8) == 0x50F8 && (w & 7) >= 2 && (w & 7) <= 4) return Special::Trapcc;
  if (fpu_instruction(w)) return Special::Fpu;
  if ((w & 0xFFFE) != 0x4E7A) return Special::None;
  uint16_t cr = fetch16(c, address + 2) & 0xFFF;
  for (uint16_t known : MODEL_CONTROL_REGISTERS)
    if (cr == known) return Special::None;
  return Special::Movec;
}

bool is_special(Cpu* c, uint32_t address) { return special_at(c, address) != Special::None; }

bool integer_condition(int cc, uint16_t ccr) {
  bool carry = ccr & 1, overflow = ccr & 2, zero = ccr & 4, negative = ccr & 8;
  switch (cc & 15) {
    case 0: return true;
    case 1: return false;
    case 2: return !carry && !zero;
    case 3: return carry || zero;
    case 4: return !carry;
    case 5: return carry;
    case 6: return !zero;
    case 7: return zero;
    case 8: return !overflow;
    case 9: return overflow;
    case 10: return !negative;
    case 11: return negative;
    case 12: return negative == overflow;
    case 13: return negative != overflow;
    case 14: return !zero && negative == overflow;
    default: return zero || negative != overflow;
  }
}

// TRAPcc: the operand words (none, one or two) follow.
CpuResult conditional_trap(Cpu* c, uint32_t pc, bool taken, uint32_t length) {
  if (taken) return take_exception(c, 7, 2, pc, pc + length);
  set_reg(c, UC_M68K_REG_PC, pc + length);
  return done(CpuStop::Step);
}

CpuResult carry_out_special(Cpu* c, uint32_t pc) {
  uint16_t w = fetch16(c, pc);
  uint16_t ext = fetch16(c, pc + 2);
  constexpr uint32_t OPERAND_BYTES[] = {0, 0, 2, 4, 0};
  switch (special_at(c, pc)) {
    case Special::None:
      return done(CpuStop::Step);
    case Special::Bkpt:   // no breakpoint hardware acknowledges it
      return take_exception(c, 4, 0, pc, pc);
    case Special::Trapcc:
      return conditional_trap(c, pc, integer_condition((w >> 8) & 15, full_sr(c)), 2 + OPERAND_BYTES[w & 7]);
    case Special::Fpu: {
      FpuOutcome o = fpu_execute(&c->fpu, c, pc);
      if (o.vector) return take_exception(c, o.vector, o.format, pc, o.pc, o.fault_address);
      set_reg(c, UC_M68K_REG_PC, o.pc);
      return done(CpuStop::Step);
    }
    case Special::Stop:
    case Special::Movec:
      break;
  }
  if (!(reg(c, UC_M68K_REG_SR) & SR_S)) return take_exception(c, 8, 0, pc, pc);
  if (w == 0x4E72) {   // STOP: nothing will ever interrupt it
    set_reg(c, UC_M68K_REG_SR, ext);
    set_reg(c, UC_M68K_REG_PC, pc + 4);
    return done(CpuStop::Halted);
  }
  if ((ext & 0xFFF) != CR_CAAR) return take_exception(c, 4, 0, pc, pc);
  int r = (ext & 0x8000 ? UC_M68K_REG_A0 : UC_M68K_REG_D0) + ((ext >> 12) & 7);
  if (w & 1)
    c->caar = reg(c, r);
  else
    set_reg(c, r, c->caar);
  set_reg(c, UC_M68K_REG_PC, pc + 4);
  return done(CpuStop::Step);
}

bool block_has_special(Cpu* c, uint32_t address, uint32_t size) {
  ScanEntry& e = c->scan[(address >> 1) % SCAN_CACHE_SIZE];
  if (e.size == size && e.address == address) return e.special;
  e.address = address;
  e.size = size;
  e.special = false;
  for (uint32_t a = address; a - address < size; a += 2)
    if (is_special(c, a)) e.special = true;
  return e.special;
}

void on_block(uc_engine* uc, uint64_t address, uint32_t size, void* user) {
  Cpu* c = static_cast<Cpu*>(user);
  switch (c->mode) {
    case Mode::Helper:
      return;
    case Mode::Step:
      if (c->step_blocks++ > 0) uc_emu_stop(uc);
      return;
    case Mode::Run:
      if (c->abandon && c->abandon->load(std::memory_order_relaxed)) {
        c->abandoned = true;
        uc_emu_stop(uc);
      } else if (++c->blocks >= c->slice) {
        c->sliced = true;
        uc_emu_stop(uc);
      } else if (block_has_special(c, uint32_t(address), size)) {
        // One at the block's start is carried out at once, the others by
        // stepping through the block.
        c->special_pending = !is_special(c, uint32_t(address));
        c->special_block = uint32_t(address);
        c->special_size = size;
        uc_emu_stop(uc);
      }
      return;
  }
}

void on_interrupt(uc_engine* uc, uint32_t number, void* user) {
  Cpu* c = static_cast<Cpu*>(user);
  if (c->exception_pending) return;
  c->exception_pending = true;
  c->exception_number = number;
  uc_emu_stop(uc);
}

bool on_unmapped(uc_engine*, uc_mem_type, uint64_t address, int, int64_t, void* user) {
  Cpu* c = static_cast<Cpu*>(user);
  c->fault = true;
  c->fault_address = uint32_t(address);
  return false;
}

// CPU writes to ROM are dropped: the hook calls them handled, and the model
// (with memory of its own there, not the board's buffer) leaves ROM as it was.
bool on_write_rom(uc_engine*, uc_mem_type, uint64_t, int, int64_t, void*) { return true; }


void clear_pending(Cpu* c) {
  c->exception_pending = c->fault = c->special_pending = false;
  c->abandoned = c->sliced = false;
}

// What ended a run of the model, other than reaching an exit.
bool pending_result(Cpu* c, uc_err err, CpuResult* result) {
  uint32_t pc = reg(c, UC_M68K_REG_PC);
  if (c->exception_pending) {
    *result = reported_exception(c, c->exception_number);
    return true;
  }
  if (c->fault || err != UC_ERR_OK) {   // bus error; the model leaves the block's start as PC
    *result = take_exception(c, 2, 0, pc, pc, c->fault_address);
    return true;
  }
  return false;
}

// A special word at an instruction's start becomes an exit of later runs;
// a few dozen at most, the oldest forgotten first.
void remember_special(Cpu* c, uint32_t pc) {
  constexpr size_t MOST = 64;
  if (!is_special(c, pc)) return;
  for (uint64_t a : c->special_exits)
    if (a == pc) return;
  if (c->special_exits.size() >= MOST) c->special_exits.erase(c->special_exits.begin());
  c->special_exits.push_back(pc);
}

// Coprocessor words with a conditional predicate from 32 to 63 crash the
// model's translator (and the host with it) as soon as a block holding one
// is translated, before any hook could step in. Where writes the board sees
// (loads, fills, stores of its 68881) put one, runs stop before it, and the
// board takes it as the 68881 does: an F-line exception.
bool kills_translator(Cpu* c, uint32_t a) {
  uint16_t w = fetch16(c, a);
  if ((w & 0xFF80) == 0xF280) return w & 0x20;                    // FBcc
  if ((w & 0xFFC0) == 0xF240) return fetch16(c, a + 2) & 0x20;    // FScc, FDBcc, FTRAPcc
  return false;
}

void note_hazards(Cpu* c, uint32_t first, uint64_t end) {
  constexpr size_t MOST = 4096;
  std::erase_if(c->hazard_exits, [&](uint64_t a) { return !kills_translator(c, uint32_t(a)); });
  for (uint64_t a = (first >= 2 ? first - 2 : 0) & ~1u; a < end && a < RAM_SIZE; a += 2) {
    if (c->hazard_exits.size() >= MOST) return;
    if (kills_translator(c, uint32_t(a)) && std::find(c->hazard_exits.begin(), c->hazard_exits.end(), a) == c->hazard_exits.end())
      c->hazard_exits.push_back(a);
  }
}

bool in_stops(uint32_t pc, const uint32_t* stops, int count) {
  for (int i = 0; i < count; i++)
    if (stops[i] == pc) return true;
  return false;
}

}  // namespace

Cpu* cpu_create() {
  Cpu* c = new Cpu;
  uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &c->uc);
  uc_ctl_set_cpu_model(c->uc, UC_CPU_M68K_M68020);
  uc_mem_map_ptr(c->uc, 0, RAM_SIZE, UC_PROT_ALL, c->ram.data());
  uc_mem_map(c->uc, ROM_BASE, ROM_SIZE, UC_PROT_READ | UC_PROT_EXEC);
  uc_hook hook;
  uc_hook_add(c->uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(on_block), c, 1, 0);
  uc_hook_add(c->uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), c, 1, 0);
  uc_hook_add(c->uc, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(on_unmapped), c, 1, 0);
  uc_hook_add(c->uc, &hook, UC_HOOK_MEM_WRITE_PROT, reinterpret_cast<void*>(on_write_rom), c, 1, 0);
  for (size_t i = 0; i < sizeof STUB_WORDS / 2; i++) put16(&c->rom[STUB_BASE - ROM_BASE + 2 * i], STUB_WORDS[i]);
  put16(&c->rom[STUB_EXIT - ROM_BASE], 0x4E71);
  uc_mem_write(c->uc, ROM_BASE, c->rom.data(), ROM_SIZE);
  uc_ctl_exits_enable(c->uc);
  set_exits(c, {});
  set_reg(c, UC_M68K_REG_SR, 0x2700);
  fpu_reset(&c->fpu);
  return c;
}

void cpu_destroy(Cpu* c) {
  if (!c) return;
  uc_close(c->uc);
  delete c;
}

uint32_t cpu_pc(Cpu* c) { return reg(c, UC_M68K_REG_PC); }
void cpu_set_pc(Cpu* c, uint32_t pc) { set_reg(c, UC_M68K_REG_PC, pc); }

void cpu_get_context(Cpu* c, CpuContext* x) {
  for (int i = 0; i < 8; i++) {
    x->d[i] = reg(c, UC_M68K_REG_D0 + i);
    x->a[i] = reg(c, UC_M68K_REG_A0 + i);
  }
  x->pc = reg(c, UC_M68K_REG_PC);
  x->sr = full_sr(c);
  set_reg(c, UC_M68K_REG_SR, 0x2700);
  run_helper(c, STUB_SAVE);
  x->usp = reg(c, UC_M68K_REG_D1);
  x->msp = reg(c, UC_M68K_REG_D2);
  x->isp = reg(c, UC_M68K_REG_D3);
  x->vbr = reg(c, UC_M68K_REG_D4);
  x->sfc = reg(c, UC_M68K_REG_D5);
  x->dfc = reg(c, UC_M68K_REG_D6);
  x->cacr = reg(c, UC_M68K_REG_D7);
  fpu_get_context(c->fpu, x);
  x->caar = c->caar;
  // The active stack pointer is A7; its saved copy may be stale.
  uint32_t* active = !(x->sr & SR_S) ? &x->usp : (x->sr & SR_M) ? &x->msp : &x->isp;
  *active = x->a[7];
  set_reg(c, UC_M68K_REG_SR, x->sr);
  for (int i = 0; i < 8; i++) {
    set_reg(c, UC_M68K_REG_D0 + i, x->d[i]);
    set_reg(c, UC_M68K_REG_A0 + i, x->a[i]);
  }
  set_reg(c, UC_M68K_REG_PC, x->pc);
}

void cpu_set_context(Cpu* c, const CpuContext& x) {
  // A7 is the active stack pointer and wins over its copy among USP/MSP/ISP.
  uint32_t usp = x.usp, msp = x.msp, isp = x.isp;
  uint32_t* active = !(x.sr & SR_S) ? &usp : (x.sr & SR_M) ? &msp : &isp;
  *active = x.a[7];
  set_reg(c, UC_M68K_REG_SR, 0x2700);
  const uint32_t control[] = {usp, msp, isp, x.vbr, x.sfc, x.dfc, x.cacr};
  for (int i = 0; i < 7; i++) set_reg(c, UC_M68K_REG_D1 + i, control[i]);
  run_helper(c, STUB_LOAD);
  set_reg(c, UC_M68K_REG_A7, isp);   // MOVEC to the active ISP sets only its saved copy
  set_reg(c, UC_M68K_REG_SR, x.sr);  // switches A7 to the stack of the new mode
  for (int i = 0; i < 8; i++) {
    set_reg(c, UC_M68K_REG_D0 + i, x.d[i]);
    set_reg(c, UC_M68K_REG_A0 + i, x.a[i]);
  }
  set_reg(c, UC_M68K_REG_PC, x.pc);
  c->caar = x.caar;
  fpu_set_context(&c->fpu, x);
}

uint8_t cpu_read_byte(Cpu* c, uint32_t address) {
  const uint8_t* p = memory_at(c, address, 1);
  return p ? *p : 0xFF;
}

void cpu_read(Cpu* c, uint32_t address, uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) bytes[i] = cpu_read_byte(c, address + i);
}

void cpu_write(Cpu* c, uint32_t address, const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    uint32_t a = address + i;
    if (a < RAM_SIZE) c->ram[a] = bytes[i];
  }
  if (address < RAM_SIZE) uc_ctl_remove_cache(c->uc, address, uint64_t(address) + count);
  std::memset(c->scan, 0, sizeof c->scan);
  c->special_exits.clear();
  note_hazards(c, address, uint64_t(address) + count);
}

void cpu_fill(Cpu* c, uint32_t first, uint32_t last, uint8_t value) {
  if (first > last || first >= RAM_SIZE) return;
  uint32_t end = last < RAM_SIZE ? last : RAM_SIZE - 1;
  std::memset(&c->ram[first], value, end - first + 1);
  uc_ctl_remove_cache(c->uc, first, uint64_t(end) + 1);
  std::memset(c->scan, 0, sizeof c->scan);
  c->special_exits.clear();
  note_hazards(c, first, uint64_t(end) + 1);
}

void cpu_write_rom(Cpu* c, uint32_t address, const uint8_t* bytes, uint32_t count) {
  uint8_t* p = memory_at(c, address, count);
  if (!p || address < ROM_BASE) return;
  std::memcpy(p, bytes, count);
  uc_mem_write(c->uc, address, bytes, count);
  uc_ctl_remove_cache(c->uc, address, uint64_t(address) + count);
}

CpuResult cpu_step(Cpu* c) {
  uint32_t pc = reg(c, UC_M68K_REG_PC);
  if (is_special(c, pc)) return carry_out_special(c, pc);
  std::vector<uint64_t> exits;
  for (int i = 1; i <= MAX_INSTRUCTION_WORDS; i++) exits.push_back(pc + 2u * i);
  set_exits(c, exits);
  clear_pending(c);
  c->mode = Mode::Step;
  c->step_blocks = 0;
  uc_err err = uc_emu_start(c->uc, pc, 0, 0, 0);
  c->mode = Mode::Helper;
  CpuResult result;
  if (pending_result(c, err, &result)) return result;
  return done(CpuStop::Step);
}

CpuResult cpu_run(Cpu* c, const uint32_t* stops, int stop_count,
                  const std::atomic<bool>* abandon, uint64_t slice_blocks) {
  std::vector<uint64_t> exits;
  for (int i = 0; i < stop_count; i++) exits.push_back(stops[i]);
  std::memset(c->scan, 0, sizeof c->scan);
  CpuResult result = cpu_step(c);
  uint64_t blocks = 0;
  for (;;) {
    if (result.stop != CpuStop::Step) return result;
    uint32_t pc = reg(c, UC_M68K_REG_PC);
    if (in_stops(pc, stops, stop_count)) return done(CpuStop::Breakpoint);
    if (abandon && abandon->load()) return done(CpuStop::Abandoned);
    if (blocks >= slice_blocks) return done(CpuStop::Slice);
    if (is_special(c, pc)) {   // one after another, without the model in between
      result = carry_out_special(c, pc);
      blocks++;
      continue;
    }
    std::vector<uint64_t> run_exits = exits;
    run_exits.insert(run_exits.end(), c->special_exits.begin(), c->special_exits.end());
    run_exits.insert(run_exits.end(), c->hazard_exits.begin(), c->hazard_exits.end());
    set_exits(c, run_exits);
    clear_pending(c);
    c->mode = Mode::Run;
    c->abandon = abandon;
    c->blocks = 0;
    c->slice = slice_blocks - blocks;
    uc_err err = uc_emu_start(c->uc, pc, 0, 0, 0);
    c->mode = Mode::Helper;
    blocks += c->blocks + 1;
    if (pending_result(c, err, &result)) continue;
    pc = reg(c, UC_M68K_REG_PC);
    if (c->abandoned) return done(CpuStop::Abandoned);
    if (c->special_pending) {
      // Step through the block: the word that the model must not see is
      // carried out here when the PC reaches it.
      uint32_t first = c->special_block, size = c->special_size;
      result = done(CpuStop::Step);
      while (result.stop == CpuStop::Step && pc - first < size) {
        if (in_stops(pc, stops, stop_count)) break;
        remember_special(c, pc);
        result = cpu_step(c);
        pc = reg(c, UC_M68K_REG_PC);
      }
      continue;
    }
    if (c->sliced) {
      result = done(CpuStop::Step);
      continue;
    }
    if (pc == STUB_EXIT) return take_exception(c, 4, 0, pc, pc);
    if (!in_stops(pc, stops, stop_count)) {   // an exit of special_exits or hazard_exits
      if (is_special(c, pc)) {
        result = carry_out_special(c, pc);
      } else {   // the program changed its code there
        std::erase(c->special_exits, pc);
        std::erase(c->hazard_exits, pc);
        result = done(CpuStop::Step);
      }
      continue;
    }
    return done(CpuStop::Breakpoint);
  }
}

uint32_t cpu_register(Cpu* c, int r) { return reg(c, (r < 8 ? UC_M68K_REG_D0 : UC_M68K_REG_A0 - 8) + r); }
void cpu_set_register(Cpu* c, int r, uint32_t v) { set_reg(c, (r < 8 ? UC_M68K_REG_D0 : UC_M68K_REG_A0 - 8) + r, v); }
uint16_t cpu_status(Cpu* c) { return full_sr(c); }

bool cpu_load(Cpu* c, uint32_t address, uint8_t* bytes, uint32_t count, uint32_t* fault) {
  const uint8_t* p = memory_at(c, address, count);
  if (!p) {
    *fault = address;
    return false;
  }
  std::memcpy(bytes, p, count);
  return true;
}

bool cpu_store(Cpu* c, uint32_t address, const uint8_t* bytes, uint32_t count, uint32_t* fault) {
  uint8_t* p = memory_at(c, address, count);
  if (!p) {
    *fault = address;
    return false;
  }
  if (address >= RAM_SIZE) return true;   // ROM ignores writes
  std::memcpy(p, bytes, count);
  uc_ctl_remove_cache(c->uc, address, uint64_t(address) + count);
  note_hazards(c, address, uint64_t(address) + count);
  return true;
}

#if defined(__SANITIZE_ADDRESS__)
// unicorn 2.0.1 does not free everything it allocates when an engine is closed.
extern "C" const char* __lsan_default_suppressions() { return "leak:libunicorn.so\n"; }
#endif
