// The board's processor on unicorn's 68020 model.
//
// What this model does not do right is worked around here, not trusted:
// - Stopping inside a translated block loses the condition codes, so every
//   stop is at a block boundary: breakpoints and single steps are unicorn
//   "exits", the next block of a step and the end of a slice are stopped from
//   the block hook. No code hook and no instruction count is ever used, and
//   nothing stops the model from another thread (it may leave a block after
//   a store, from the block's start, running the instructions before again):
//   a timed slice's watcher only has the hook look at every block.
// - A data fault leaves the PC at its block's start after the instructions
//   before it ran: the run is undone and done again to find the instruction.
// - The register API shows SR without its CCR bits and has no control or
//   floating-point registers: small routines in ROM move them through data
//   registers and scratch memory.
// - With an interrupt hook the model takes no exception itself: entry (frame
//   formats 0, 2, 9, A and B, vector from the VBR table) and RTE are done here.
// - BKPT hangs the model, MOVEC of CAAR or of a register the 68020 lacks
//   aborts it, it gets TRAPcc wrong and lacks RTR; its translator asserts on
//   some words; it runs odd addresses: such words are exits of every run, and
//   they are carried out here before the model sees them. The ones its
//   translator takes without harm are exits only once a run has reached them
//   inside a block: the block hook looks into a run's first block, and the
//   model reports each block it translates, before it runs.
// - A jump or return to an odd address runs on from there: a step looks at
//   the target first; a run is stopped by the block hook before a block at
//   an odd address, and done again to find the jump.
// - It does not trace: a program with T1 or T0 set is stepped.
// - Its 68881 lacks FPIAR, the exception bytes, the state frames and much
//   else: every coprocessor word is carried out by board/fpu.cpp, whose
//   register file is the only one.
#include "board/cpu.h"

#include "board/ea.h"
#include "board/fpu.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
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

constexpr uint16_t SR_S = 0x2000, SR_M = 0x1000, SR_TRACE = 0xC000, SR_T1 = 0x8000;
constexpr uint16_t CCR_V = 0x02;

// Unicorn's exception numbers that are not vectors.
constexpr uint32_t INTNO_RTE = 256;

// The longest 68020 instruction is 11 words; one step stops at any of the
// addresses it may fall through to.
constexpr int MAX_INSTRUCTION_WORDS = 11;

// Control registers the model's MOVEC handles itself (CAAR is kept here).
constexpr uint16_t CR_CAAR = 0x802;
constexpr uint16_t MODEL_CONTROL_REGISTERS[] = {0x000, 0x001, 0x002, 0x800, 0x801, 0x803, 0x804};

// Helper: the ROM routines. Step: one instruction, the block hook stops the
// next block. Run: the block hook counts the slice and looks at the abandon
// flag, or in a free run looks at what the watcher raised (stopping the
// model from another thread could run an instruction twice: it may leave a
// block after a store, from the block's start).
enum class Mode { Helper, Step, Run };

using Clock = std::chrono::steady_clock;

// The address bits of a block that send it to the block hook's closer look:
// in a free run past its first block only an odd one, else every block but
// one at 0, which is an exit of every run and step that does not start there.
constexpr uint64_t ODD_BLOCKS = 1, ALL_BLOCKS = ~uint64_t(0);

// A free run counts no blocks, which costs the model a sixth of its speed:
// a thread of the board's tells it that its time is up or that the abandon
// flag is raised by having the block hook look at every block, so that it
// still stops from the hook only, where a block starts.
struct Watcher {
  std::mutex mutex;
  std::condition_variable wake;
  std::thread thread;
  bool quit = false, watching = false;
  Clock::time_point deadline, wake_at = Clock::time_point::max(), last_run;
  const std::atomic<bool>* abandon = nullptr;
};
// How often the watcher looks at the abandon flag, and for how long after a
// run it keeps looking before it sleeps until the next.
constexpr Clock::duration WATCH_PERIOD = std::chrono::milliseconds(1);
constexpr Clock::duration WATCH_LINGER = std::chrono::milliseconds(20);

struct Undo {
  uint32_t address;
  uint32_t size;
  uint8_t bytes[8];
};

struct BusFault {
  uint32_t address = 0;
  bool write = false, fetch = false;
  int size = 0;
  uint32_t data = 0;   // a write's data
};

// Every word the model must not see is an exit, so that a run stops before
// it and the model never translates it. A page with more of them than this
// is not executable in the model instead, and is stepped.
constexpr uint32_t PAGE_BITS = 12, PAGE = 1u << PAGE_BITS;
constexpr uint32_t RAM_PAGES = RAM_SIZE >> PAGE_BITS, PAGES = RAM_PAGES + (ROM_SIZE >> PAGE_BITS);
constexpr size_t DENSE_SPECIALS = 256;

struct Page {
  std::vector<uint16_t> specials;   // offsets, in order
  std::vector<uint16_t> exits;      // of those, in order: the ones the model ends blocks before
  bool dense = false;
};


}  // namespace

struct Cpu {
  // What the block hook reads for every block (the watcher writes it).
  std::atomic<uint64_t> look_bits{ALL_BLOCKS};
  // A counted run's blocks to go to its next look at the slice and the abandon flag.
  uint64_t countdown = 1;
  uc_engine* uc = nullptr;
  std::vector<uint8_t> ram = std::vector<uint8_t>(RAM_SIZE);
  std::vector<uint8_t> rom = std::vector<uint8_t>(ROM_SIZE);   // a copy of the model's ROM
  uint32_t caar = 0;   // not in the model: kept here
  Fpu fpu;

  std::vector<uint64_t> exits;
  Mode mode = Mode::Helper;
  int step_blocks = 0;
  uint64_t blocks = 0, slice = 0;   // of a run: blocks run (when it has ended), most
  uint64_t counted = 0, period = 0;  // blocks before the countdown's period, and its length
  const std::atomic<bool>* abandon = nullptr;
  bool abandoned = false, sliced = false;
  bool free = false;           // a free run: its blocks are not counted
  bool blocks_known = true;    // `blocks` counts the last run's
  Clock::time_point deadline;  // a free run's end
  Watcher watcher;
  uc_hook block_hook = 0;
  bool exception_pending = false;
  uint32_t exception_number = 0;
  bool fault = false;
  BusFault bus;               // the last access that found no memory
  int taken_vector = 0;       // the exception the last step took through a handler
  std::vector<Page> pages = std::vector<Page>(PAGES);
  std::vector<uint64_t> special_exits;   // of the pages that are not dense
  bool special_exits_stale = true;
  std::vector<uint32_t> reached;   // words the run found inside a block: exits from now on
  bool dense_fetch = false;
  std::vector<uint32_t> stored_specials;  // the program stored these during a run
  // A run's starting context and the bytes its stores overwrote, to undo it.
  uc_context* run_start = nullptr;
  std::vector<Undo> undo;
  bool logging = false;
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

// Words the model must never see: it hangs on BKPT, aborts on MOVEC of CAAR
// or of a register the 68020 lacks, never wakes from STOP, decodes TRAPcc
// with the wrong length and without trapping, and lacks RTR; and the
// coprocessor's.
enum class Special { None, Bkpt, Stop, Movec, Trapcc, Fpu, Integer, OddBranch, Rtr };

int page_of(uint32_t address) {
  if (address < RAM_SIZE) return int(address >> PAGE_BITS);
  if (address >= ROM_BASE) return int(RAM_PAGES + ((address - ROM_BASE) >> PAGE_BITS));
  return -1;
}
uint32_t page_base(int page) {
  return uint32_t(page) < RAM_PAGES ? uint32_t(page) << PAGE_BITS : ROM_BASE + ((uint32_t(page) - RAM_PAGES) << PAGE_BITS);
}

Special special_at(Cpu* c, uint32_t address);
uint16_t fetch16(Cpu* c, uint32_t address);

// Words whose translation alone may kill the model: coprocessor words other
// than the 68881's operations from register to register and its conditionals
// (FBcc; FScc, FDBcc, FTRAPcc) with a predicate below 32. Its translator
// asserts on a predicate of 32 to 63, on packed operands, and on more.
bool kills_translator(uint16_t w, uint16_t ext) {
  if (!fpu_instruction(w)) return false;
  if (w == 0xF200) return ext >> 13 != 0;
  if ((w & 0xFF80) == 0xF280) return w & 0x20;
  return (w & 0xFFC0) != 0xF240 || (ext & 0x20);
}

bool in_order(const std::vector<uint16_t>& offsets, uint16_t offset) {
  return std::binary_search(offsets.begin(), offsets.end(), offset);
}
void add_in_order(std::vector<uint16_t>* offsets, uint16_t offset) {
  auto at = std::lower_bound(offsets->begin(), offsets->end(), offset);
  if (at == offsets->end() || *at != offset) offsets->insert(at, offset);
}

// Finds again the words of `page` the model must not see. Those that kill
// its translator are exits, and so stay those it reached inside a block. A
// dense page is taken away from the model's execution.
void scan_page(Cpu* c, int page) {
  Page& p = c->pages[size_t(page)];
  uint32_t base = page_base(page);
  std::vector<uint16_t> found, exits;
  for (uint32_t offset = 0; offset < PAGE; offset++) {   // odd ones too: a jump may go there
    uint32_t a = base + offset;
    bool helper = a >= STUB_BASE && a <= STUB_EXIT;   // the ROM routines run with these exits
    if (helper || special_at(c, a) == Special::None) continue;
    found.push_back(uint16_t(offset));
    if (kills_translator(fetch16(c, a), fetch16(c, a + 2)) || in_order(p.exits, uint16_t(offset)))
      exits.push_back(uint16_t(offset));
  }
  bool dense = found.size() > DENSE_SPECIALS;
  if (dense) found.clear(), exits.clear();
  if (found == p.specials && exits == p.exits && dense == p.dense) return;
  p.specials = found;
  p.exits = exits;
  c->special_exits_stale = true;
  if (dense != p.dense) {
    p.dense = dense;
    uint32_t executable = dense ? 0 : UC_PROT_EXEC;
    uc_mem_protect(c->uc, base, PAGE, (page < int(RAM_PAGES) ? UC_PROT_READ | UC_PROT_WRITE : UC_PROT_READ) | executable);
    uc_ctl_remove_cache(c->uc, base, uint64_t(base) + PAGE);
  }
}

void scan_range(Cpu* c, uint32_t address, uint32_t count) {
  if (count == 0) return;
  uint64_t first = address >= 3 ? address - 3 : 0, last = uint64_t(address) + count - 1;
  int previous = -1;
  for (uint64_t a = first & ~uint64_t(PAGE - 1); a <= last; a += PAGE) {
    int page = page_of(uint32_t(a));
    if (page >= 0 && page != previous) scan_page(c, page);
    previous = page;
  }
}

// Board stores may land on translated code or on words the model must not see.
void forget_code(Cpu* c, uint32_t address, uint32_t count) {
  uc_ctl_remove_cache(c->uc, address, uint64_t(address) + count);
  scan_range(c, address, count);
}

// Blocks translated under the old exits would still stop (or run on) where
// those were: each block that may reach a changed address is translated
// again. A block never spans more than a page of code.
void forget_blocks_reaching(Cpu* c, uint64_t address) {
  uint64_t first = address > PAGE ? address - PAGE : 0;
  uc_ctl_remove_cache(c->uc, first, address + 2);
}

// The exits are the stops asked for and the words the model must not see
// that it may not translate or has reached inside a block. Blocks need
// translating again only around the stops: a word that kills the translator
// got there by a store, which drops the blocks over it.
void apply_exits(Cpu* c) {
  std::vector<uint64_t> all = c->exits;
  all.insert(all.end(), c->special_exits.begin(), c->special_exits.end());
  all.push_back(STUB_EXIT);
  uc_ctl_set_exits(c->uc, all.data(), all.size());
}

void set_exits(Cpu* c, const std::vector<uint64_t>& stops) {
  if (stops == c->exits && !c->special_exits_stale) return;
  if (stops != c->exits) {
    for (uint64_t a : c->exits) forget_blocks_reaching(c, a);
    for (uint64_t a : stops) forget_blocks_reaching(c, a);
    c->exits = stops;
  }
  if (c->special_exits_stale) {
    c->special_exits.clear();
    for (int page = 0; page < int(PAGES); page++)
      for (uint16_t offset : c->pages[size_t(page)].exits) c->special_exits.push_back(page_base(page) + offset);
    c->special_exits_stale = false;
  }
  apply_exits(c);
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

// Length of the instructions whose exceptions stack the next instruction's
// address: DIVU/DIVS (word and long) and CHK.
uint32_t trapping_length(Cpu* c, uint32_t insn) {
  uint16_t op = fetch16(c, insn);
  int mode = (op >> 3) & 7, r = op & 7, size = 2;
  uint32_t at = insn + 2;
  if ((op & 0xFFC0) == 0x4C40) {   // DIVx.L
    at += 2;
    size = 4;
  } else if ((op & 0xF1C0) == 0x4100) {   // CHK.L
    size = 4;
  } else if ((op & 0xF0C0) != 0x80C0 && (op & 0xF1C0) != 0x4180) {
    return 2;
  }
  Ea ea;
  uint32_t fault;
  if (!ea_decode(c, mode, r, size, at, &ea, &fault)) return 2;
  return ea.end - insn;
}

CpuResult done(CpuStop stop, int vector = 0, uint32_t address = 0) { return {stop, vector, address}; }

// Bytes of the stack frames this board stacks and returns from; 0 for others.
uint32_t frame_size(int format) {
  switch (format) {
    case 0: return 8;
    case 2: return 12;
    case 9: return 20;
    case 0xA: return 32;
    case 0xB: return 92;
  }
  return 0;
}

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
  uint32_t size = frame_size(format);
  uint32_t sp = reg(c, UC_M68K_REG_A7) - size;
  uint8_t* frame = memory_at(c, sp, size);
  if (!frame) {   // no stack to take it on: the monitor takes over
    set_reg(c, UC_M68K_REG_SR, sr);
    set_reg(c, UC_M68K_REG_PC, next);
    return done(CpuStop::Exception, 2, sp);
  }
  std::memset(frame, 0, size);
  put16(frame, sr);
  put32(frame + 2, next);
  put16(frame + 6, uint16_t(format << 12 | vector * 4));
  if (format == 2 || format == 9) put32(frame + 8, insn);   // 9: the coprocessor's registers stay 0
  if (format >= 0xA) {
    // Special status word: FB and RB for a fetch (stage B), else DF, RW, the
    // size (byte 1, word 2, long 0) and the data space's function code.
    const BusFault& b = c->bus;
    uint16_t ssw = b.fetch ? 0x5000
                           : uint16_t(0x0100 | (b.write ? 0 : 0x40) | (b.size & 3) << 4 | (sr & SR_S ? 5 : 1));
    put16(frame + 0x0A, ssw);
    if (!b.fetch) put32(frame + 0x10, b.address);
    if (b.write) put32(frame + 0x18, b.data);
    if (format == 0xB) put32(frame + 0x24, b.address);
  }
  uc_ctl_remove_cache(c->uc, sp, sp + size);
  set_reg(c, UC_M68K_REG_A7, sp);
  set_reg(c, UC_M68K_REG_PC, handler);
  c->taken_vector = vector;
  return done(CpuStop::Step);
}

// A bus or address error: the short frame (format A) for a data access, the
// long one (format B) for an instruction fetch, both stacking the PC of the
// instruction that faulted.
CpuResult bus_fault(Cpu* c, int vector, uint32_t pc) {
  return take_exception(c, vector, c->bus.fetch ? 0xB : 0xA, pc, pc, c->bus.address);
}

// A jump, return or branch to an odd address: the address error of the fetch
// there, stacking the jump's own address and the odd one as the fetch's. The
// jump is not carried out (no return address pushed, none popped), so an RTE
// from the handler runs it again from its start.
CpuResult odd_target_fault(Cpu* c, uint32_t pc, uint32_t target) {
  c->bus = {target, false, true, 2, 0};
  return bus_fault(c, 3, pc);
}

CpuResult return_from_exception(Cpu* c) {
  uint32_t sp = reg(c, UC_M68K_REG_A7);
  const uint8_t* frame = memory_at(c, sp, 8);
  if (!frame) return take_exception(c, 2, 0, reg(c, UC_M68K_REG_PC), reg(c, UC_M68K_REG_PC), sp);
  // A bus fault frame resumes by running the faulted instruction again.
  uint32_t size = frame_size(frame[6] >> 4);
  if (size == 0 || !memory_at(c, sp, size)) {   // format error, reported at the RTE
    uint32_t pc = reg(c, UC_M68K_REG_PC);
    return take_exception(c, 14, 0, pc, pc);
  }
  uint16_t sr = be16(frame);
  uint32_t pc = be32(frame + 2);
  if (pc & 1) return odd_target_fault(c, reg(c, UC_M68K_REG_PC), pc);   // the frame stays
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
  if (pc & 1) {   // an indirect jump went to an odd address: the address error is taken late
    c->bus = {pc, false, true, 2, 0};
    return bus_fault(c, 3, pc);
  }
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

Special classify(uint16_t w, uint16_t ext) {
  if (integer_special(w, ext)) return Special::Integer;
  if ((w & 0xFFF8) == 0x4848) return Special::Bkpt;
  if (w == 0x4E77) return Special::Rtr;
  if (w == 0x4E72) return Special::Stop;
  if ((w & 0xF0F8) == 0x50F8 && (w & 7) >= 2 && (w & 7) <= 4) return Special::Trapcc;
  // Branches to an odd address, an address error the model would not take.
  bool word_displacement = (w & 0xF0FF) == 0x6000 || (w & 0xF0F8) == 0x50C8;
  if ((word_displacement && (ext & 1)) || ((w & 0xF000) == 0x6000 && (w & 1) && (w & 0xFF) != 0xFF))
    return Special::OddBranch;
  if (fpu_instruction(w)) return Special::Fpu;
  if ((w & 0xFFFE) != 0x4E7A) return Special::None;
  for (uint16_t known : MODEL_CONTROL_REGISTERS)
    if ((ext & 0xFFF) == known) return Special::None;
  return Special::Movec;
}

Special special_at(Cpu* c, uint32_t address) { return classify(fetch16(c, address), fetch16(c, address + 2)); }

// The end of an instruction the board carried out.
CpuResult finish(Cpu* c, uint32_t pc, Outcome o) {
  if (o.vector == 0) {
    set_reg(c, UC_M68K_REG_PC, o.next);
    return done(CpuStop::Step);
  }
  if (o.vector == 2) return bus_fault(c, 2, pc);
  return take_exception(c, o.vector, o.format, pc, o.next);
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

// Whether Bcc, BRA, BSR or DBcc `w` branches, from the state before it.
bool branch_taken(Cpu* c, uint16_t w) {
  int cc = (w >> 8) & 15;
  if ((w & 0xF0F8) != 0x50C8) return cc <= 1 || integer_condition(cc, full_sr(c));
  return !integer_condition(cc, full_sr(c)) && uint16_t(reg(c, UC_M68K_REG_D0 + (w & 7))) != 0;
}

// Bcc, BRA, BSR and DBcc with an odd displacement: when taken, an address
// error on the fetch at the target, stacking the branch's own address.
CpuResult odd_branch(Cpu* c, uint32_t pc, uint16_t w, uint16_t ext) {
  bool dbcc = (w & 0xF0F8) == 0x50C8;
  uint32_t length = dbcc || (w & 0xFF) == 0 ? 4 : 2;
  uint32_t target = pc + 2 + ((w & 0xFF) == 0 || dbcc ? uint32_t(int16_t(ext)) : uint32_t(int8_t(w & 0xFF)));
  if (branch_taken(c, w)) return odd_target_fault(c, pc, target);
  if (dbcc && !integer_condition((w >> 8) & 15, full_sr(c))) {   // the count ran out
    int r = UC_M68K_REG_D0 + (w & 7);
    set_reg(c, r, reg(c, r) | 0xFFFF);
  }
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
    case Special::Integer:
      return finish(c, pc, integer_execute(c, pc));
    case Special::Bkpt:   // no breakpoint hardware acknowledges it
      return take_exception(c, 4, 0, pc, pc);
    case Special::Trapcc:
      return conditional_trap(c, pc, integer_condition((w >> 8) & 15, full_sr(c)), 2 + OPERAND_BYTES[w & 7]);
    case Special::OddBranch:
      return odd_branch(c, pc, w, ext);
    case Special::Rtr: {   // the condition codes, then the PC
      uint32_t sp = reg(c, UC_M68K_REG_A7), fault;
      uint8_t frame[6];
      if (!cpu_load(c, sp, frame, 2, &fault) || !cpu_load(c, sp + 2, frame + 2, 4, &fault))
        return bus_fault(c, 2, pc);
      uint32_t target = be32(frame + 2);
      if (target & 1) return odd_target_fault(c, pc, target);
      cpu_set_status(c, uint16_t((full_sr(c) & 0xFF00) | (frame[1] & 0x1F)));
      set_reg(c, UC_M68K_REG_A7, sp + 6);
      set_reg(c, UC_M68K_REG_PC, target);
      return done(CpuStop::Step);
    }
    case Special::Fpu: {
      FpuOutcome o = fpu_execute(&c->fpu, c, pc);
      if (o.vector == 2) return bus_fault(c, 2, pc);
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

// Whether the block at `address` would run a word the model must not see
// that is not yet an exit (the model ends a block before an exit: one inside
// that is stands inside an instruction). Those are noted to become exits.
bool block_holds_special(Cpu* c, uint32_t address, uint32_t size) {
  bool holds = false;
  uint64_t end = uint64_t(address) + size;
  for (uint64_t base = address & ~uint64_t(PAGE - 1); base < end; base += PAGE) {
    int page = page_of(uint32_t(base));
    if (page < 0) break;
    const Page& p = c->pages[size_t(page)];
    auto at = std::lower_bound(p.specials.begin(), p.specials.end(), uint16_t(base < address ? address - base : 0));
    for (; at != p.specials.end() && base + *at < end; ++at) {
      uint32_t a = uint32_t(base + *at);
      if (((a ^ address) & 1) || in_order(p.exits, *at)) continue;   // inside an instruction
      c->reached.push_back(a);
      holds = true;
    }
  }
  return holds;
}

// A counted run's blocks count down; the slice and the abandon flag are
// looked at every ABANDON_LOOK blocks and at the slice's end, and what the
// first block holds (the model reports the others as it translates them). A
// block at an odd address was reached by a jump the model does not fault:
// the run stops before it runs, and cpu_run finds the jump.
constexpr uint64_t ABANDON_LOOK = 256;

uint64_t blocks_so_far(const Cpu* c) { return c->counted + c->period - c->countdown; }

// A free run looks at its first block, at odd ones, and at those the watcher
// sends it when it is to stop.
void look_in_free_run(uc_engine* uc, Cpu* c, uint32_t address, uint32_t size) {
  if ((address & 1) || block_holds_special(c, address, size)) {
    // stopped before it
  } else if (c->abandon && c->abandon->load(std::memory_order_relaxed)) {
    c->abandoned = true;
  } else if (Clock::now() >= c->deadline) {
    c->sliced = true;
  } else {
    c->look_bits.store(ODD_BLOCKS, std::memory_order_relaxed);
    return;
  }
  uc_emu_stop(uc);
}

// Out of line, with the hook's own arguments, so that the common case saves
// and moves no registers: the model's loops run a few instructions a block.
[[gnu::noinline]] void look_at_block(uc_engine* uc, uint64_t block, uint32_t size, void* user) {
  Cpu* c = static_cast<Cpu*>(user);
  uint32_t address = uint32_t(block);
  if (c->mode != Mode::Run) {
    if (c->mode == Mode::Step && c->step_blocks++ > 0) uc_emu_stop(uc);
    return;
  }
  if (c->free) return look_in_free_run(uc, c, address, size);
  if (--c->countdown != 0 && !(address & 1)) return;
  uint64_t blocks = blocks_so_far(c);   // with this one
  if ((address & 1) || block_holds_special(c, address, size)) {
    c->countdown++;   // not one of the run's blocks
  } else if (c->abandon && c->abandon->load(std::memory_order_relaxed)) {
    c->abandoned = true;
  } else if (blocks > c->slice) {
    c->sliced = true;
  } else {
    if (c->countdown == 0) {
      c->counted = blocks;
      c->period = c->countdown = std::min(ABANDON_LOOK, c->slice + 1 - blocks);
    }
    return;
  }
  uc_emu_stop(uc);
}

// One test of the address: a second one, for the count of a slice, cost the
// model a sixth of its speed.
void on_block(uc_engine* uc, uint64_t address, uint32_t size, void* user) {
  if (address & static_cast<Cpu*>(user)->look_bits.load(std::memory_order_relaxed)) [[unlikely]]
    look_at_block(uc, address, size, user);   // the common case falls through to the return
}

// The block hook of a step at 0, where it must see a block at 0 too.
void on_every_block(uc_engine* uc, uint64_t address, uint32_t size, void* user) {
  look_at_block(uc, address, size, user);
}

void set_block_hook(Cpu* c, void (*hook)(uc_engine*, uint64_t, uint32_t, void*)) {
  uc_hook old = c->block_hook;
  uc_hook_add(c->uc, &c->block_hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(hook), c, 1, 0);
  if (old) uc_hook_del(c->uc, old);
}

// A block the model has just translated, before it runs: one that would run
// a word the model must not see stops a run, and the words become exits
// (after a step too).
void on_new_block(uc_engine* uc, uc_tb* tb, uc_tb*, void* user) {
  Cpu* c = static_cast<Cpu*>(user);
  if (block_holds_special(c, uint32_t(tb->pc), tb->size) && c->mode == Mode::Run) uc_emu_stop(uc);
}

// Whether `w` is the first word of one the model must not see with some
// extension word: most stores make none of these, and need no closer look.
// The extension words tried meet each condition that classify puts on one.
bool may_be_special(uint16_t w) {
  static const std::bitset<0x10000> table = [] {
    std::bitset<0x10000> t;
    constexpr uint16_t EXTENSIONS[] = {0x0000, 0x0001, 0x0800, 0x0801, 0x07FF, 0x0FFF, 0x8000, 0xFFFF};
    for (uint32_t word = 0; word < 0x10000; word++)
      for (uint16_t ext : EXTENSIONS)
        if (classify(uint16_t(word), ext) != Special::None) t.set(word);
    return t;
  }();
  return table[w];
}

// A program's store that makes a word one the model must not see is looked
// for at once in the blocks translated from now on (the store drops those
// over it), or made an exit at once if it kills the translator; its page is
// scanned again when the run ends. The hook comes before the store: the
// bytes are put together here.
void watch_store(Cpu* c, uint32_t address, uint32_t size, uint64_t value) {
  uint32_t first = address - 3, end = address + size;
  uint8_t bytes[16] = {};
  if (address >= 3 && end + 3 <= RAM_SIZE) {
    std::memcpy(bytes, &c->ram[first], size + 6);
  } else {
    for (uint32_t a = first; a < end + 3; a++) {
      const uint8_t* p = memory_at(c, a, 1);
      bytes[a - first] = p ? *p : 0;
    }
  }
  for (uint32_t i = 0; i < size; i++) bytes[address - first + i] = uint8_t(value >> (8 * (size - 1 - i)));
  for (uint32_t a = first; a < end; a++) {
    uint32_t at = a - first;
    uint16_t w = be16(bytes + at), ext = be16(bytes + at + 2);
    if (!may_be_special(w) || classify(w, ext) == Special::None) continue;
    c->stored_specials.push_back(a);
    if (!kills_translator(w, ext)) {   // the block hook looks for it from now on
      Page& p = c->pages[size_t(page_of(a))];
      if (!p.dense) add_in_order(&p.specials, uint16_t(a & (PAGE - 1)));
      continue;
    }
    if (std::find(c->special_exits.begin(), c->special_exits.end(), a) != c->special_exits.end()) continue;
    c->special_exits.push_back(a);
    apply_exits(c);
  }
}

void on_store(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t value, void* user) {
  Cpu* c = static_cast<Cpu*>(user);
  if (c->mode == Mode::Helper || size > 8 || uint64_t(address) + uint64_t(size) > RAM_SIZE) return;
  watch_store(c, uint32_t(address), uint32_t(size), uint64_t(value));
  if (!c->logging) return;
  Undo u{uint32_t(address), uint32_t(size), {}};
  std::memcpy(u.bytes, &c->ram[u.address], u.size);
  c->undo.push_back(u);
}

void undo_stores(Cpu* c) {
  for (auto u = c->undo.rbegin(); u != c->undo.rend(); ++u) {
    std::memcpy(&c->ram[u->address], u->bytes, u->size);
    uc_ctl_remove_cache(c->uc, u->address, uint64_t(u->address) + u->size);
  }
  c->undo.clear();
}

bool on_fetch_protected(uc_engine*, uc_mem_type, uint64_t, int, int64_t, void* user) {
  static_cast<Cpu*>(user)->dense_fetch = true;
  return false;
}

void on_interrupt(uc_engine* uc, uint32_t number, void* user) {
  Cpu* c = static_cast<Cpu*>(user);
  if (c->exception_pending) return;
  c->exception_pending = true;
  c->exception_number = number;
  uc_emu_stop(uc);
}

bool on_unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t value, void* user) {
  Cpu* c = static_cast<Cpu*>(user);
  c->fault = true;
  c->bus = {uint32_t(address), type == UC_MEM_WRITE_UNMAPPED, type == UC_MEM_FETCH_UNMAPPED, size, uint32_t(value)};
  return false;
}

// CPU writes to ROM are dropped: the hook calls them handled, and the model
// (with memory of its own there, not the board's buffer) leaves ROM as it was.
bool on_write_rom(uc_engine*, uc_mem_type, uint64_t, int, int64_t, void*) { return true; }


// The words the run reached inside blocks are exits from now on.
void make_exits(Cpu* c) {
  for (uint32_t a : c->reached) {
    Page& p = c->pages[size_t(page_of(a))];
    add_in_order(&p.exits, uint16_t(a & (PAGE - 1)));
    forget_blocks_reaching(c, a);
  }
  c->reached.clear();
  c->special_exits_stale = true;
}

void clear_pending(Cpu* c) {
  c->exception_pending = c->fault = c->dense_fetch = false;
  c->abandoned = c->sliced = false;
}

// A run of the model counted by the block hook, up to `slice` blocks.
uc_err counted_run(Cpu* c, uint32_t pc, const std::atomic<bool>* abandon, uint64_t slice) {
  clear_pending(c);
  c->mode = Mode::Run;
  c->abandon = abandon;
  c->slice = slice;
  c->counted = 0;
  c->period = c->countdown = 1;
  uc_err err = uc_emu_start(c->uc, pc, 0, 0, 0);
  c->blocks = blocks_so_far(c);
  c->blocks_known = true;
  c->mode = Mode::Helper;
  return err;
}

void watch(Cpu* c) {
  Watcher& w = c->watcher;
  std::unique_lock<std::mutex> lock(w.mutex);
  while (!w.quit) {
    Clock::time_point now = Clock::now();
    if (w.watching) {
      bool stop = now >= w.deadline || (w.abandon && w.abandon->load(std::memory_order_relaxed));
      // Raised again each period: the hook may have cleared it as it rose.
      if (stop) c->look_bits.store(ALL_BLOCKS, std::memory_order_relaxed);
      w.wake_at = stop ? now + WATCH_PERIOD : std::min(w.deadline, now + WATCH_PERIOD);
    } else {
      w.wake_at = now - w.last_run < WATCH_LINGER ? now + WATCH_PERIOD : Clock::time_point::max();
    }
    if (w.wake_at == Clock::time_point::max())
      w.wake.wait(lock);
    else
      w.wake.wait_until(lock, w.wake_at);
  }
}

// A run of the model that counts nothing, until `deadline` at most.
uc_err free_run(Cpu* c, uint32_t pc, const std::atomic<bool>* abandon, Clock::time_point deadline) {
  clear_pending(c);
  c->mode = Mode::Run;
  c->free = true;
  c->abandon = abandon;
  c->deadline = deadline;
  Watcher& w = c->watcher;
  if (!w.thread.joinable()) w.thread = std::thread(watch, c);
  bool wake;
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.watching = true;
    w.deadline = deadline;
    w.abandon = abandon;
    wake = w.wake_at > deadline;
  }
  if (wake) w.wake.notify_one();
  uc_err err = uc_emu_start(c->uc, pc, 0, 0, 0);
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.watching = false;
    w.last_run = Clock::now();
  }
  c->look_bits.store(ALL_BLOCKS, std::memory_order_relaxed);
  c->blocks = 0;
  c->blocks_known = false;
  c->free = false;
  c->mode = Mode::Helper;
  return err;
}

// A free run counts no blocks: it is undone and done again, counted, to the
// same stop (the same way, since nothing on the board differs). Its stores
// are logged, so that it can be undone in turn.
void count_blocks_again(Cpu* c, uint32_t start) {
  if (c->blocks_known) return;
  undo_stores(c);
  uc_context_restore(c->uc, c->run_start);
  bool logging = c->logging;
  c->logging = true;
  counted_run(c, start, nullptr, UINT64_MAX / 2);
  c->logging = logging;
}

// What ended a run of the model, other than reaching an exit.
void rescan_stored_specials(Cpu* c) {
  for (uint32_t a : c->stored_specials) scan_range(c, a, 2);
  c->stored_specials.clear();
}

bool pending_result(Cpu* c, uc_err err, CpuResult* result) {
  uint32_t pc = reg(c, UC_M68K_REG_PC);
  rescan_stored_specials(c);
  if (c->dense_fetch) return false;   // at the start of a block in a dense page
  if (c->exception_pending) {
    *result = reported_exception(c, c->exception_number);
    return true;
  }
  if (c->fault || err != UC_ERR_OK) {   // bus error, at the faulting instruction
    if (!c->fault) c->bus = {pc, false, true, 2, 0};
    *result = bus_fault(c, 2, pc);
    return true;
  }
  return false;
}

bool in_stops(uint32_t pc, const uint32_t* stops, int count) {
  for (int i = 0; i < count; i++)
    if (stops[i] == pc) return true;
  return false;
}

bool in_dense_page(Cpu* c, uint32_t pc) {
  int page = page_of(pc);
  return page >= 0 && c->pages[size_t(page)].dense;
}

}  // namespace

uint32_t cpu_register(Cpu* c, int r) { return reg(c, r < 8 ? UC_M68K_REG_D0 + r : UC_M68K_REG_A0 + r - 8); }
void cpu_set_register(Cpu* c, int r, uint32_t value) {
  set_reg(c, r < 8 ? UC_M68K_REG_D0 + r : UC_M68K_REG_A0 + r - 8, value);
}
uint16_t cpu_status(Cpu* c) { return full_sr(c); }
void cpu_set_status(Cpu* c, uint16_t sr) { set_reg(c, UC_M68K_REG_SR, sr); }

namespace {

bool access(Cpu* c, uint32_t address, uint8_t* load_to, const uint8_t* store_from, uint32_t count,
            uint32_t* fault) {
  for (uint32_t i = 0; i < count; i++) {
    uint8_t* p = memory_at(c, address + i, 1);
    if (!p) {
      *fault = address + i;
      c->bus = {address + i, store_from != nullptr, false, int(count), 0};
      if (store_from)
        for (uint32_t k = 0; k < count && k < 4; k++) c->bus.data = c->bus.data << 8 | store_from[k];
      return false;
    }
  }
  for (uint32_t i = 0; i < count; i++) {
    uint32_t a = address + i;
    if (load_to)
      load_to[i] = *memory_at(c, a, 1);
    else if (a < RAM_SIZE)
      c->ram[a] = store_from[i];
  }
  if (store_from) forget_code(c, address, count);
  return true;
}

}  // namespace

bool cpu_load(Cpu* c, uint32_t address, uint8_t* bytes, uint32_t count, uint32_t* fault) {
  return access(c, address, bytes, nullptr, count, fault);
}
bool cpu_store(Cpu* c, uint32_t address, const uint8_t* bytes, uint32_t count, uint32_t* fault) {
  return access(c, address, nullptr, bytes, count, fault);
}

Cpu* cpu_create() {
  Cpu* c = new Cpu;
  uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &c->uc);
  uc_ctl_set_cpu_model(c->uc, UC_CPU_M68K_M68020);
  uc_mem_map_ptr(c->uc, 0, RAM_SIZE, UC_PROT_ALL, c->ram.data());
  uc_mem_map(c->uc, ROM_BASE, ROM_SIZE, UC_PROT_READ | UC_PROT_EXEC);
  uc_hook hook;
  set_block_hook(c, on_block);
  uc_hook_add(c->uc, &hook, UC_HOOK_EDGE_GENERATED, reinterpret_cast<void*>(on_new_block), c, 1, 0);
  uc_hook_add(c->uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), c, 1, 0);
  uc_hook_add(c->uc, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(on_store), c, 0, RAM_SIZE - 1);
  uc_context_alloc(c->uc, &c->run_start);
  uc_hook_add(c->uc, &hook, UC_HOOK_MEM_FETCH_PROT, reinterpret_cast<void*>(on_fetch_protected), c, 1, 0);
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
  if (c->watcher.thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(c->watcher.mutex);
      c->watcher.quit = true;
    }
    c->watcher.wake.notify_one();
    c->watcher.thread.join();
  }
  uc_context_free(c->run_start);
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
  if (address < RAM_SIZE) forget_code(c, address, count);
}

void cpu_fill(Cpu* c, uint32_t first, uint32_t last, uint8_t value) {
  if (first > last || first >= RAM_SIZE) return;
  uint32_t end = last < RAM_SIZE ? last : RAM_SIZE - 1;
  std::memset(&c->ram[first], value, end - first + 1);
  forget_code(c, first, end - first + 1);
}

void cpu_write_rom(Cpu* c, uint32_t address, const uint8_t* bytes, uint32_t count) {
  uint8_t* p = memory_at(c, address, count);
  if (!p || address < ROM_BASE) return;
  std::memcpy(p, bytes, count);
  uc_mem_write(c->uc, address, bytes, count);
  forget_code(c, address, count);
}

namespace {

uc_err model_step(Cpu* c, uint32_t pc);

// The odd address a JMP, JSR, RTS or RTD at `pc` would go to, which the
// model would run on from (RTE and RTR are the board's own).
bool odd_jump_target(Cpu* c, uint32_t pc, uint32_t* target) {
  uint16_t w = fetch16(c, pc);
  uint32_t sp = reg(c, UC_M68K_REG_A7), fault;
  const uint8_t* stacked = nullptr;
  if ((w & 0xFF80) == 0x4E80) {   // JSR, JMP
    int mode = (w >> 3) & 7, r = w & 7;
    Ea ea;
    if (!ea_is_control(mode, r) || !ea_decode(c, mode, r, 4, pc + 2, &ea, &fault)) return false;
    *target = ea.address;
  } else if (w == 0x4E75 || w == 0x4E74) {   // RTS, RTD
    stacked = memory_at(c, sp, 4);
    if (!stacked) return false;
    *target = be32(stacked);
  } else {
    return false;
  }
  return *target & 1;
}

CpuResult step_instruction(Cpu* c) {
  uint32_t pc = reg(c, UC_M68K_REG_PC), target;
  if (pc & 1) return odd_target_fault(c, pc, pc);   // the model would run it
  if (odd_jump_target(c, pc, &target)) return odd_target_fault(c, pc, target);
  if (is_special(c, pc)) return carry_out_special(c, pc);
  uc_err err = model_step(c, pc);
  CpuResult result;
  if (pending_result(c, err, &result)) return result;
  if (c->dense_fetch) set_exits(c, {});   // it went on into a dense page: stopped there
  return done(CpuStop::Step);
}

// The instruction at `pc` on the model, which must be one it may run.
uc_err model_step(Cpu* c, uint32_t pc) {
  std::vector<uint64_t> exits;
  for (int i = 1; i <= MAX_INSTRUCTION_WORDS; i++) exits.push_back(pc + 2u * i);
  bool at_zero = pc == 0;
  if (at_zero)
    set_block_hook(c, on_every_block);
  else
    exits.push_back(0);
  // In a dense page the instruction runs with every word of the page an exit.
  int page = page_of(pc);
  bool dense = in_dense_page(c, pc);
  if (dense) {
    for (uint32_t a = page_base(page); a - page_base(page) < PAGE; a++)
      if (a != pc) exits.push_back(a);
    uc_mem_protect(c->uc, page_base(page), PAGE, UC_PROT_ALL);
  }
  set_exits(c, exits);
  clear_pending(c);
  c->mode = Mode::Step;
  c->step_blocks = 0;
  uc_err err = uc_emu_start(c->uc, pc, 0, 0, 0);
  c->mode = Mode::Helper;
  if (at_zero) set_block_hook(c, on_block);
  if (dense) {
    uc_mem_protect(c->uc, page_base(page), PAGE, UC_PROT_READ | UC_PROT_WRITE);
    uc_ctl_remove_cache(c->uc, page_base(page), uint64_t(page_base(page)) + PAGE);
  }
  if (!c->reached.empty()) make_exits(c);
  return err;
}

// The run is undone (its stores and the context it started with) and run
// again, the same way, since nothing on the board differs, to the start of
// its block number `block` (from 1).
void replay_to_block(Cpu* c, uint32_t start, uint64_t block) {
  undo_stores(c);
  uc_context_restore(c->uc, c->run_start);
  if (block > 1) counted_run(c, start, nullptr, block - 1);
}

// The model reports a data fault with the PC of its block's start, after
// the instructions before the faulting one ran. The run is done again to
// that block, which is then stepped to the instruction that faults, and
// undone to just before it.
void find_faulting_instruction(Cpu* c, uint32_t start) {
  count_blocks_again(c, start);
  BusFault fault = c->bus;
  replay_to_block(c, start, c->blocks);   // the faulting block is this one of the run
  for (int i = 0; i < 256; i++) {   // a block holds fewer instructions than this
    uint32_t pc = reg(c, UC_M68K_REG_PC);
    uc_context_save(c->uc, c->run_start);
    c->undo.clear();
    c->logging = true;
    model_step(c, pc);
    c->logging = false;
    if (c->fault || c->exception_pending) {
      undo_stores(c);
      uc_context_restore(c->uc, c->run_start);
      break;
    }
  }
  c->exception_pending = false;
  c->fault = true;
  c->bus = fault;
}

// A run that stopped at an odd address got there by a jump or return at the
// end of its last block: the run is done again to that block, which is
// stepped to the jump, which then takes the address error instead.
CpuResult find_odd_jump(Cpu* c, uint32_t start) {
  count_blocks_again(c, start);
  replay_to_block(c, start, c->blocks);
  for (int i = 0; i < 256; i++) {
    uint32_t pc = reg(c, UC_M68K_REG_PC), target;
    if (pc & 1) break;   // not a jump this board knows: taken where it went
    if (odd_jump_target(c, pc, &target)) return odd_target_fault(c, pc, target);
    model_step(c, pc);
  }
  uint32_t pc = reg(c, UC_M68K_REG_PC);
  return pc & 1 ? odd_target_fault(c, pc, pc) : done(CpuStop::Step);
}

// Slices up to this many blocks are counted; a longer one lasts this long a
// block, about the model's time for a few instructions.
constexpr uint64_t COUNTED_SLICE_BLOCKS = 1 << 16;
constexpr std::chrono::nanoseconds TIMED_SLICE_BLOCK{4};

bool trap_vector(int vector) { return (vector >= 5 && vector <= 7) || (vector >= 32 && vector <= 47); }

// Whether the instruction at `pc` changes the flow of control, from the
// state before it: a branch taken (Bcc, DBcc, FBcc, FDBcc; BRA and BSR
// always), a jump or return, or a write of SR, after which the 68020 fills
// its pipe again (MOVE, ANDI, ORI and EORI to SR, STOP).
bool changes_flow(Cpu* c, uint32_t pc) {
  uint16_t w = fetch16(c, pc);
  if ((w & 0xF000) == 0x6000 || (w & 0xF0F8) == 0x50C8) return branch_taken(c, w);
  if ((w & 0xFF80) == 0x4E80 || (w & 0xFFC0) == 0x46C0) return true;   // JSR, JMP; MOVE to SR
  switch (w) {
    case 0x4E72: case 0x4E73: case 0x4E74: case 0x4E75: case 0x4E77:   // STOP, RTE, RTD, RTS, RTR
    case 0x007C: case 0x027C: case 0x0A7C:                             // ORI, ANDI, EORI to SR
      return true;
  }
  if ((w & 0xFF80) == 0xF280) return fpu_condition(c->fpu, w & 0x3F);   // FBcc
  if ((w & 0xFFF8) == 0xF248)                                           // FDBcc
    return !fpu_condition(c->fpu, fetch16(c, pc + 2) & 0x3F) && uint16_t(reg(c, UC_M68K_REG_D0 + (w & 7))) != 0;
  return false;
}

}  // namespace

// With T1 set before it, an instruction that completes, or that ends in a
// trap, is followed by a trace exception (format 2: its own address); with
// T0, one that changes the flow of control or ends in a trap. T1 and T0
// together, which the 68020 leaves undefined, trace as T1 alone. A traced
// STOP loads SR and is traced instead of stopping.
CpuResult cpu_step(Cpu* c) {
  uint32_t pc = reg(c, UC_M68K_REG_PC);
  uint16_t trace = reg(c, UC_M68K_REG_SR) & SR_TRACE;
  bool every = trace & SR_T1, flow = trace && !every && changes_flow(c, pc);
  c->taken_vector = 0;
  CpuResult result = step_instruction(c);
  bool trapped = c->taken_vector && trap_vector(c->taken_vector);
  if ((every || flow) && result.stop == CpuStop::Halted) result = done(CpuStop::Step);
  if (!(every || flow || (trace && trapped)) || result.stop != CpuStop::Step || (c->taken_vector && !trapped))
    return result;
  return take_exception(c, 9, 2, pc, reg(c, UC_M68K_REG_PC));
}

CpuResult cpu_run(Cpu* c, const uint32_t* stops, int stop_count,
                  const std::atomic<bool>* abandon, uint64_t slice_blocks) {
  std::vector<uint64_t> exits(stops, stops + stop_count);
  if (std::find(exits.begin(), exits.end(), 0) == exits.end()) exits.push_back(0);
  // A long slice is timed instead, and its runs are free ones.
  bool timed = slice_blocks > COUNTED_SLICE_BLOCKS;
  Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(int64_t(std::min(slice_blocks, uint64_t(1) << 40)) * TIMED_SLICE_BLOCK);
  uint32_t pc = reg(c, UC_M68K_REG_PC);
  // The instruction at the PC always runs first, even at a stop.
  CpuResult result = in_stops(pc, stops, stop_count) ? cpu_step(c) : done(CpuStop::Step);
  uint64_t blocks = 0;
  for (;;) {
    if (result.stop != CpuStop::Step) return result;
    pc = reg(c, UC_M68K_REG_PC);
    if (in_stops(pc, stops, stop_count)) return done(CpuStop::Breakpoint);
    if (abandon && abandon->load()) return done(CpuStop::Abandoned);
    if (timed ? Clock::now() >= deadline : blocks >= slice_blocks) return done(CpuStop::Slice);
    // The model does not trace (T1 or T0), runs nothing of a dense page
    // freely, and no block at 0 (its block hook does not see one there).
    if ((pc & 1) || pc == 0 || (reg(c, UC_M68K_REG_SR) & SR_TRACE) || in_dense_page(c, pc) || is_special(c, pc)) {
      result = cpu_step(c);
      blocks++;
      continue;
    }
    set_exits(c, exits);
    uc_context_save(c->uc, c->run_start);
    c->undo.clear();
    c->logging = true;
    uc_err err = timed ? free_run(c, pc, abandon, deadline) : counted_run(c, pc, abandon, slice_blocks - blocks);
    c->logging = false;
    bool reached = !c->reached.empty();   // the run stopped before a block that holds them
    if (reached) make_exits(c);
    if (c->fault && !c->bus.fetch) find_faulting_instruction(c, pc);
    blocks += c->blocks + 1;
    if (!c->exception_pending && (reg(c, UC_M68K_REG_PC) & 1)) {   // before an odd block, or a fetch there
      rescan_stored_specials(c);
      result = find_odd_jump(c, pc);
      continue;
    }
    if (pending_result(c, err, &result)) continue;
    if (c->abandoned) return done(CpuStop::Abandoned);
    pc = reg(c, UC_M68K_REG_PC);
    if (pc == STUB_EXIT) return take_exception(c, 4, 0, pc, pc);
    if (reached) {   // the run goes on from the block, which ends before them now
      result = done(CpuStop::Step);
      continue;
    }
    // An exit whose word a store has since made ordinary goes.
    if (!c->sliced && pc != 0 && !in_stops(pc, stops, stop_count) && !is_special(c, pc)) scan_range(c, pc, 2);
    result = done(CpuStop::Step);
  }
}

#if defined(__SANITIZE_ADDRESS__)
// unicorn 2.0.1 does not free everything it allocates when an engine is closed.
extern "C" const char* __lsan_default_suppressions() { return "leak:libunicorn.so\n"; }
#endif
