// The resident monitor of the simulated board, as a byte-stream state
// machine: command lines with echo, the page and command-block transfers
// with their '@' handshake, the seven command codes, and a few commands for
// a person at a terminal. None of its texts holds '@' or '>' other than the
// handshake and the prompt, because the host looks for exactly those.
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "board/board.h"

namespace {

constexpr uint8_t CR = 0x0D, LF = 0x0A, ESC = 0x1B, BS = 0x08, DEL = 0x7F;
constexpr char PROMPT[] = "KESTREL>";
constexpr char BANNER[] = "\r\nKESTREL monitor, MC68020 + MC68881 simulated board\r\nhelp lists the commands\r\n";
constexpr char HELP[] =
    "bms ADDR    send the 256 bytes from ADDR, after the handshake\r\n"
    "bmr ADDR    take 256 bytes for ADDR, after the handshake\r\n"
    "mesr ADDR   take a 32-byte command block for ADDR and carry it out\r\n"
    "r           show the registers\r\n"
    "d ADDR      show 16 bytes from ADDR\r\n"
    ". or ESC    back to the prompt, also while a program runs\r\n";
constexpr size_t COMMAND_LINE_MAX = 80;
// A transfer whose bytes stop coming for this long is dropped: the host sends
// its data bytes 2 ms apart, so the sender has given up (or gone), and what
// comes next is a command, not data.
constexpr auto TRANSFER_TIMEOUT = std::chrono::milliseconds(MONITOR_TRANSFER_TIMEOUT_MS);
using Clock = std::chrono::steady_clock;
constexpr int SAVE_AREA_REGISTERS = 244;   // registers and breakpoints; the rest is not ours

enum class State { Command, AwaitHandshake, Data, Running };

struct Transfer {
  const char* word;
  uint32_t size;
  bool command_block;
};
constexpr Transfer TRANSFERS[] = {
    {"bmr", 256, false},
    {"mesr", 32, true},
};

const char* const EXCEPTION_NAMES[] = {
    "reset", "reset", "bus error", "address error", "illegal instruction",
    "zero divide", "CHK", "TRAPV", "privilege violation", "trace",
    "line 1010", "line 1111",
};


}  // namespace

struct Monitor {
  Cpu* cpu = nullptr;
  State state = State::Command;
  std::string line;
  std::string output;
  const Transfer* transfer = nullptr;
  uint32_t address = 0;
  std::vector<uint8_t> data;
  uint32_t breakpoints[8] = {};
  bool jump = false;   // the run stops at the breakpoints
  Clock::time_point last_transfer_byte;
  std::atomic<bool> abandon{false};
};

namespace {

void say(Monitor* m, const char* text) { m->output += text; }

void sayf(Monitor* m, const char* format, ...) __attribute__((format(printf, 2, 3)));
void sayf(Monitor* m, const char* format, ...) {
  char text[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  m->output += text;
}

void prompt(Monitor* m) {
  if (m->output.empty() || m->output.back() != '\n') say(m, "\r\n");
  say(m, PROMPT);
  m->state = State::Command;
  m->line.clear();
}

bool parse_address(const std::string& text, uint32_t* address) {
  if (text.empty() || text.size() > 8) return false;
  uint32_t v = 0;
  for (char ch : text) {
    int digit = ch >= '0' && ch <= '9' ? ch - '0'
              : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
              : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
    if (digit < 0) return false;
    v = v << 4 | uint32_t(digit);
  }
  *address = v;
  return true;
}

void store_registers(Monitor* m) {
  CpuContext x;
  cpu_get_context(m->cpu, &x);
  uint8_t area[SAVE_AREA_REGISTERS] = {};
  for (int i = 0; i < 8; i++) {
    put32(&area[4 * i], x.d[i]);
    put32(&area[32 + 4 * i], x.a[i]);
    put32(&area[212 + 4 * i], m->breakpoints[i]);
    std::memcpy(&area[104 + 12 * i], x.fp[i], 12);
  }
  put32(&area[64], x.pc);
  area[68] = uint8_t(x.sr >> 8);
  area[69] = uint8_t(x.sr);
  const uint32_t control[] = {x.msp, x.usp, x.isp, x.vbr, x.sfc, x.dfc, x.cacr, x.caar};
  for (int i = 0; i < 8; i++) put32(&area[72 + 4 * i], control[i]);
  put32(&area[200], x.fpcr);
  put32(&area[204], x.fpsr);
  put32(&area[208], x.fpiar);
  cpu_write(m->cpu, BOARD_REGISTER_SAVE_AREA, area, sizeof area);
}

void load_registers(Monitor* m) {
  uint8_t area[SAVE_AREA_REGISTERS];
  cpu_read(m->cpu, BOARD_REGISTER_SAVE_AREA, area, sizeof area);
  CpuContext x;
  for (int i = 0; i < 8; i++) {
    x.d[i] = be32(&area[4 * i]);
    x.a[i] = be32(&area[32 + 4 * i]);
    m->breakpoints[i] = be32(&area[212 + 4 * i]);
    std::memcpy(x.fp[i], &area[104 + 12 * i], 12);
  }
  x.pc = be32(&area[64]);
  x.sr = uint16_t(area[68] << 8 | area[69]);
  uint32_t* control[] = {&x.msp, &x.usp, &x.isp, &x.vbr, &x.sfc, &x.dfc, &x.cacr, &x.caar};
  for (int i = 0; i < 8; i++) *control[i] = be32(&area[72 + 4 * i]);
  x.fpcr = be32(&area[200]);
  x.fpsr = be32(&area[204]);
  x.fpiar = be32(&area[208]);
  cpu_set_context(m->cpu, x);
}

// Tells why a program stopped; false while it goes on.
bool report_stop(Monitor* m, const CpuResult& r) {
  uint32_t pc = cpu_pc(m->cpu);
  switch (r.stop) {
    case CpuStop::Step:
    case CpuStop::Slice:
      return false;
    case CpuStop::Breakpoint:
      sayf(m, "\r\nbreak at %08X", pc);
      break;
    case CpuStop::Trap15:
      sayf(m, "\r\nTRAP #15, PC %08X", pc);
      break;
    case CpuStop::Abandoned:
      sayf(m, "\r\nabandoned, PC %08X", pc);
      break;
    case CpuStop::Halted:
      sayf(m, "\r\nSTOP, PC %08X", pc);
      break;
    case CpuStop::Exception:
      // A bus or address error names the address it found nothing at (or
      // the odd address fetched): the longest line, 35 characters, still
      // fits the debugger's message field whole.
      if (r.vector == 2 || r.vector == 3)
        sayf(m, "\r\n%s %08X, PC %08X", EXCEPTION_NAMES[r.vector], r.fault_address, pc);
      else if (r.vector < int(sizeof EXCEPTION_NAMES / sizeof *EXCEPTION_NAMES))
        sayf(m, "\r\n%s, PC %08X", EXCEPTION_NAMES[r.vector], pc);
      else if (r.vector >= 32 && r.vector < 48)
        sayf(m, "\r\nTRAP #%d, PC %08X", r.vector - 32, pc);
      else
        sayf(m, "\r\nexception vector %d, PC %08X", r.vector, pc);
      break;
  }
  return true;
}

void start_run(Monitor* m, bool jump) {
  m->jump = jump;
  m->abandon = false;
  m->state = State::Running;
}

// Carries out the command block just received.
void carry_out(Monitor* m, const uint8_t* block) {
  uint32_t address = be32(block + 4), second = be32(block + 8);
  switch (block[3]) {
    case 1:   // set a byte
      cpu_write(m->cpu, address, &block[11], 1);
      break;
    case 2:   // fill, both ends included
      cpu_fill(m->cpu, address, second, block[15]);
      break;
    case 3:   // go
      cpu_set_pc(m->cpu, address);
      start_run(m, false);
      return;
    case 4:   // trace one instruction
      report_stop(m, cpu_step(m->cpu));
      break;
    case 5:   // jump to a breakpoint
      start_run(m, true);
      return;
    case 6:
      load_registers(m);
      break;
    case 7:
      store_registers(m);
      break;
    default:
      say(m, "\r\n?");
      break;
  }
  prompt(m);
}

void show_registers(Monitor* m) {
  CpuContext x;
  cpu_get_context(m->cpu, &x);
  for (int bank = 0; bank < 2; bank++) {
    const uint32_t* r = bank ? x.a : x.d;
    for (int row = 0; row < 2; row++) {
      for (int i = 4 * row; i < 4 * row + 4; i++) sayf(m, "%c%d %08X  ", bank ? 'A' : 'D', i, r[i]);
      say(m, "\r\n");
    }
  }
  sayf(m, "PC %08X  SR %04X  USP %08X  ISP %08X  MSP %08X\r\n", x.pc, x.sr, x.usp, x.isp, x.msp);
  sayf(m, "VBR %08X  SFC %X  DFC %X  CACR %08X  CAAR %08X\r\n", x.vbr, x.sfc, x.dfc, x.cacr, x.caar);
  sayf(m, "FPCR %08X  FPSR %08X  FPIAR %08X\r\n", x.fpcr, x.fpsr, x.fpiar);
}

void dump_line(Monitor* m, uint32_t address) {
  uint8_t bytes[16];
  cpu_read(m->cpu, address, bytes, 16);
  sayf(m, "%08X ", address);
  for (uint8_t b : bytes) sayf(m, " %02X", b);
  say(m, "  ");
  for (uint8_t b : bytes) m->output += b >= 0x20 && b < 0x7F && b != '@' && b != '>' ? char(b) : '.';
  say(m, "\r\n");
}

void command_line(Monitor* m) {
  std::string text = m->line;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  size_t blank = text.find(' ');
  std::string word = text.substr(0, blank), argument;
  if (blank != std::string::npos) {
    argument = text.substr(blank + 1);
    while (!argument.empty() && argument.front() == ' ') argument.erase(0, 1);
  }
  for (char& ch : word) ch = char(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  uint32_t address = 0;
  bool has_address = parse_address(argument, &address);
  if (word.empty()) {
    prompt(m);
    return;
  }
  if (word == "bms" && has_address) {
    say(m, "@");
    uint8_t page[256];
    cpu_read(m->cpu, address, page, sizeof page);
    m->output.append(reinterpret_cast<const char*>(page), sizeof page);
    say(m, "\r\n");
    prompt(m);
    return;
  }
  for (const Transfer& t : TRANSFERS) {
    if (word == t.word && has_address) {
      m->transfer = &t;
      m->address = address;
      m->data.clear();
      m->state = State::AwaitHandshake;
      m->last_transfer_byte = Clock::now();
      return;
    }
  }
  if ((word == "help" || word == "?") && argument.empty())
    say(m, HELP);
  else if (word == "r" && argument.empty())
    show_registers(m);
  else if (word == "d" && has_address)
    dump_line(m, address);
  else
    say(m, "?\r\n");
  prompt(m);
}

void command_byte(Monitor* m, uint8_t byte) {
  switch (byte) {
    case CR:
      say(m, "\r\n");
      command_line(m);
      return;
    case ESC:
      prompt(m);
      return;
    case '.':
      m->output += '.';
      prompt(m);
      return;
    case BS:
    case DEL:
      // The erased character goes from the user's screen too; with nothing
      // to erase the prompt stays as it is.
      if (m->line.empty()) return;
      m->line.pop_back();
      m->output += "\b \b";
      return;
  }
  m->output += char(byte);
  if (byte >= 0x20 && byte < 0x7F && m->line.size() < COMMAND_LINE_MAX) m->line += char(byte);
}

}  // namespace

Monitor* monitor_create() {
  Monitor* m = new Monitor;
  m->cpu = cpu_create();
  board_power_on(m->cpu);
  store_registers(m);
  say(m, BANNER);
  prompt(m);
  return m;
}

void monitor_destroy(Monitor* m) {
  if (!m) return;
  cpu_destroy(m->cpu);
  delete m;
}

Cpu* monitor_cpu(Monitor* m) { return m->cpu; }
bool monitor_running(Monitor* m) { return m->state == State::Running; }
bool monitor_waiting(Monitor* m) { return m->state == State::Command; }
std::atomic<bool>* monitor_abandon_flag(Monitor* m) { return &m->abandon; }

std::string monitor_take_output(Monitor* m) {
  std::string out;
  out.swap(m->output);
  return out;
}

static bool in_transfer(const Monitor* m) { return m->state == State::AwaitHandshake || m->state == State::Data; }

long monitor_transfer_ms_left(Monitor* m) {
  if (!in_transfer(m)) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m->last_transfer_byte + TRANSFER_TIMEOUT - Clock::now());
  return left.count() < 0 ? 0 : long(left.count());
}

void monitor_tick(Monitor* m) {
  if (!in_transfer(m) || Clock::now() - m->last_transfer_byte < TRANSFER_TIMEOUT) return;
  // Nothing of the dropped transfer is stored.
  m->data.clear();
  say(m, "\r\ntransfer timed out");
  prompt(m);
}

void monitor_receive(Monitor* m, uint8_t byte) {
  monitor_tick(m);
  if (in_transfer(m)) m->last_transfer_byte = Clock::now();
  switch (m->state) {
    case State::Command:
      command_byte(m, byte);
      return;
    case State::AwaitHandshake:
      if (byte == '@') {
        say(m, "@");
        m->state = State::Data;
      } else if (byte == '.' || byte == ESC) {
        prompt(m);
      }
      return;
    case State::Data:
      m->data.push_back(byte);
      if (m->data.size() < m->transfer->size) return;
      cpu_write(m->cpu, m->address, m->data.data(), m->transfer->size);
      if (m->transfer->command_block) {
        carry_out(m, m->data.data());
      } else {
        prompt(m);
      }
      return;
    case State::Running:
      if (byte == '.' || byte == ESC) m->abandon = true;
      return;
  }
}

void monitor_run(Monitor* m, uint64_t slice_blocks) {
  if (m->state != State::Running) return;
  uint32_t stops[8];
  int count = 0;
  if (m->jump)
    for (uint32_t bp : m->breakpoints)
      if (bp) stops[count++] = bp;
  CpuResult r = cpu_run(m->cpu, stops, count, &m->abandon, slice_blocks);
  if (report_stop(m, r)) prompt(m);
}
