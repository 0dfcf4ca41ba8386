// The MS-DOS and PC stand-in: vectors, the interrupt flag, service points,
// the I/O bus, low memory, delay, text files and exit.
#include "platform/dos/dos.h"

#include <time.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::array<InterruptHandler, 256> vectors{};
bool interrupt_flag = true;   // a DOS program starts with interrupts enabled
ServiceHook service_hook = nullptr;
bool in_service = false;

struct PortEntry {
  void* device = nullptr;
  PortRead read = nullptr;
  PortWrite write = nullptr;
};
std::array<PortEntry, 0x10000> ports{};

std::array<uint8_t, 0x10000> low_memory{};

unsigned linear(unsigned segment, unsigned offset) { return (segment * 16 + offset) & 0xFFFF; }

bool real_delay = true;
unsigned long delay_count = 0;

// Text files are read as DOS text mode reads them: CR LF becomes LF and
// Ctrl-Z ends the file.
constexpr int MAX_FILES = 8;
std::array<FILE*, MAX_FILES> files{};
std::array<int, MAX_FILES> pushed_back{};

std::vector<void (*)()>& exit_hooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}

}  // namespace

InterruptHandler get_vector(int number) { return vectors[number & 0xFF]; }
void set_vector(int number, InterruptHandler handler) { vectors[number & 0xFF] = handler; }

void disable() { interrupt_flag = false; }

void enable() {
  interrupt_flag = true;
  service_point();
}

bool interrupts_enabled() { return interrupt_flag; }

bool hold_interrupts() {
  bool was_enabled = interrupt_flag;
  disable();
  return was_enabled;
}

void release_interrupts(bool was_enabled) {
  if (was_enabled) enable();
}

static unsigned long interrupt_count = 0;

unsigned long interrupts_delivered() { return interrupt_count; }

bool raise_interrupt(int vector) {
  if (!interrupt_flag) return false;
  ++interrupt_count;
  InterruptHandler handler = vectors[vector & 0xFF];
  interrupt_flag = false;
  if (handler) handler();
  interrupt_flag = true;   // IRET restores the flag that was set on entry
  return true;
}

void set_service_hook(ServiceHook hook) { service_hook = hook; }

void service_point() {
  if (in_service || !service_hook) return;
  in_service = true;
  service_hook();
  in_service = false;
}

void io_map(unsigned first_port, unsigned last_port, void* device, PortRead read, PortWrite write) {
  for (unsigned p = first_port; p <= last_port && p < ports.size(); ++p) ports[p] = {device, read, write};
}

void io_unmap_all() { ports.fill(PortEntry{}); }

uint8_t inp(unsigned port) {
  service_point();
  const PortEntry& e = ports[port & 0xFFFF];
  return e.read ? e.read(e.device, port & 0xFFFF) : 0xFF;
}

void outp(unsigned port, uint8_t value) {
  service_point();
  const PortEntry& e = ports[port & 0xFFFF];
  if (e.write) e.write(e.device, port & 0xFFFF, value);
}

uint16_t inpw(unsigned port) {
  uint8_t low = inp(port);
  return static_cast<uint16_t>(low | (inp(port + 1) << 8));
}

void outpw(unsigned port, uint16_t value) {
  outp(port, static_cast<uint8_t>(value));
  outp(port + 1, static_cast<uint8_t>(value >> 8));
}

uint8_t peek_byte(unsigned segment, unsigned offset) { return low_memory[linear(segment, offset)]; }

uint16_t peek_word(unsigned segment, unsigned offset) {
  return static_cast<uint16_t>(peek_byte(segment, offset) | (peek_byte(segment, offset + 1) << 8));
}

void poke_byte(unsigned segment, unsigned offset, uint8_t value) { low_memory[linear(segment, offset)] = value; }

void poke_word(unsigned segment, unsigned offset, uint16_t value) {
  poke_byte(segment, offset, static_cast<uint8_t>(value));
  poke_byte(segment, offset + 1, static_cast<uint8_t>(value >> 8));
}

static double now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void delay(unsigned milliseconds) {
  ++delay_count;
  service_point();
  if (!real_delay) return;
  const double end = now_ms() + milliseconds;
  for (;;) {
    double left = end - now_ms();
    if (left <= 0) break;
    double slice = left < 0.2 ? left : 0.2;   // keep the devices moving while we wait
    timespec t{0, static_cast<long>(slice * 1e6)};
    nanosleep(&t, nullptr);
    service_point();
  }
}

void set_real_delay(bool real) { real_delay = real; }
uint32_t clock_ms() {
  service_point();
  return static_cast<uint32_t>(static_cast<uint64_t>(now_ms()));
}
unsigned long delay_calls() { return delay_count; }

int dos_open_text(const char* name) {
  if (!name) return -1;
  for (int h = 0; h < MAX_FILES; ++h) {
    if (files[h]) continue;
    FILE* f = std::fopen(name, "rb");
    if (!f) return -1;
    files[h] = f;
    pushed_back[h] = -1;
    return h;
  }
  return -1;
}

static bool valid_handle(int handle) { return handle >= 0 && handle < MAX_FILES && files[handle]; }

int dos_read_char(int handle) {
  if (!valid_handle(handle)) return -1;
  int c = pushed_back[handle];
  pushed_back[handle] = -1;
  if (c < 0) c = std::fgetc(files[handle]);
  if (c == 0x1A) return -1;
  if (c == '\r') {
    int next = std::fgetc(files[handle]);
    if (next == '\n') return '\n';
    pushed_back[handle] = next;
  }
  return c == EOF ? -1 : c;
}

int dos_close(int handle) {
  if (!valid_handle(handle)) return -1;
  int r = std::fclose(files[handle]);
  files[handle] = nullptr;
  return r == 0 ? 0 : -1;
}

void add_exit_hook(void (*hook)()) { exit_hooks().push_back(hook); }

void run_exit_hooks() {
  auto& hooks = exit_hooks();
  while (!hooks.empty()) {
    auto hook = hooks.back();
    hooks.pop_back();
    hook();
  }
}

void dos_exit(int status) {
  run_exit_hooks();
  std::fflush(nullptr);
  std::exit(status);
}
