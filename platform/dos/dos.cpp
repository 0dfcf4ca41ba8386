// The MS-DOS and PC stand-in: vectors, the interrupt flag, service points,
// the I/O bus, low memory, delay, text files and exit.
#include "platform/dos/dos.h"

#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
// Ctrl-Z ends the file for good.
constexpr int MAX_FILES = 8;
struct DosFile {
  FILE* file;
  int pushed_back;   // a byte read ahead after a CR, or -1
  bool ended;        // Ctrl-Z was read
};
std::array<DosFile, MAX_FILES> files{};

constexpr int CTRL_Z = 0x1A;

// The encoding of file names on this host: the user's locale, whether or
// not the program has taken it over.
std::string host_codeset() {
  locale_t user = newlocale(LC_CTYPE_MASK, "", locale_t(0));
  std::string codeset = user ? nl_langinfo_l(CODESET, user) : nl_langinfo(CODESET);
  if (user) freelocale(user);
  return codeset;
}

// The DOS name (Shift-JIS, as the console hands typed characters over) in
// the host's encoding; the bytes as they are when they do not convert.
std::string host_name(const char* name) {
  std::string converted(std::strlen(name) * 4 + 1, '\0');
  iconv_t cd = iconv_open(host_codeset().c_str(), "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return name;
  char* in = const_cast<char*>(name);
  size_t in_left = std::strlen(name);
  char* out = converted.data();
  size_t out_left = converted.size() - 1;
  const bool done = iconv(cd, &in, &in_left, &out, &out_left) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!done) return name;
  converted.resize(converted.size() - 1 - out_left);
  return converted;
}

// Opened without blocking (a FIFO with no writer would wait for one);
// anything but a regular file is closed again and refused.
int open_regular(const std::string& name) {
  int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return DOS_NO_FILE;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return DOS_NOT_A_FILE;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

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
  if (!name) return DOS_NO_FILE;
  int h = 0;
  while (h < MAX_FILES && files[h].file) ++h;
  if (h == MAX_FILES) return DOS_NO_FILE;
  const std::string converted = host_name(name);
  int fd = open_regular(converted);
  // A name stored in the DOS code page itself still opens.
  if (fd == DOS_NO_FILE && errno == ENOENT && converted != name) fd = open_regular(name);
  if (fd < 0) return fd;
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    return DOS_NO_FILE;
  }
  files[h] = DosFile{f, -1, false};
  return h;
}

static bool valid_handle(int handle) { return handle >= 0 && handle < MAX_FILES && files[handle].file; }

// The next byte, -1 at the end, DOS_READ_ERROR when the read failed.
static int next_byte(FILE* f) {
  int c = std::fgetc(f);
  if (c != EOF) return c;
  return std::ferror(f) ? DOS_READ_ERROR : -1;
}

int dos_read_char(int handle) {
  if (!valid_handle(handle)) return -1;
  DosFile& d = files[handle];
  if (d.ended) return -1;
  int c = d.pushed_back;
  d.pushed_back = -1;
  if (c < 0) c = next_byte(d.file);
  if (c == CTRL_Z) {
    d.ended = true;
    return -1;
  }
  if (c == '\r') {
    int next = next_byte(d.file);
    if (next == '\n') return '\n';
    d.pushed_back = next >= 0 ? next : -1;
    if (next == DOS_READ_ERROR) return DOS_READ_ERROR;
  }
  return c;
}

int dos_close(int handle) {
  if (!valid_handle(handle)) return -1;
  int r = std::fclose(files[handle].file);
  files[handle] = DosFile{nullptr, -1, false};
  return r == 0 ? 0 : -1;
}

int dos_rewind(int handle) {
  if (!valid_handle(handle)) return -1;
  DosFile& d = files[handle];
  d.pushed_back = -1;
  d.ended = false;
  return std::fseek(d.file, 0, SEEK_SET) == 0 ? 0 : -1;
}

long dos_read_block(int handle, void* buffer, unsigned long size) {
  if (!valid_handle(handle)) return DOS_READ_ERROR;
  FILE* f = files[handle].file;
  size_t n = std::fread(buffer, 1, size, f);
  if (n == 0 && std::ferror(f)) return DOS_READ_ERROR;
  return long(n);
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
