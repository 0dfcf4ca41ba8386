// The scripted console for tests: the grid in memory, keys from a script.
#include "platform/console/scripted_console.h"

#include "platform/console/console_model.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

using Clock = std::chrono::steady_clock;

// An extended key is one unit (0 and its scan code), so a gate cannot split it.
struct ScriptKey {
  uint8_t codes[2];
  int count;
  uint8_t shift_state;
};

constexpr unsigned DEFAULT_IDLE_MS = 5000;
constexpr unsigned GATED_IDLE_MS = 60000;    // a gate that never opens is a hang too

struct Script {
  std::deque<ScriptKey> keys;
  uint8_t shift_state = SHIFT_NUM_LOCK;
  bool (*gate)() = nullptr;
  unsigned idle_limit_ms = DEFAULT_IDLE_MS;
  bool waiting = false;
  Clock::time_point waiting_since;
  std::string output;
};

Script& script() {
  static Script s;
  return s;
}

[[noreturn]] void fail_idle(const char* why, unsigned ms) {
  std::fprintf(stderr, "scripted console: the program waited %u ms for a key %s\n%s", ms, why,
               screen_dump().c_str());
  std::fflush(stderr);
  std::abort();
}

void scripted_fetch(FetchWait wait) {
  Script& s = script();
  if (!s.keys.empty() && (!s.gate || s.gate())) {
    const ScriptKey& k = s.keys.front();
    for (int i = 0; i < k.count; ++i) console_queue_code(k.codes[i], k.shift_state);
    s.keys.pop_front();
    s.waiting = false;
    return;
  }
  if (wait == FETCH_NOW) return;
  Clock::time_point now = Clock::now();
  if (!s.waiting) {
    s.waiting = true;
    s.waiting_since = now;
  }
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - s.waiting_since).count();
  if (s.keys.empty() && waited > s.idle_limit_ms) fail_idle("after the script ran out", s.idle_limit_ms);
  if (!s.keys.empty() && waited > GATED_IDLE_MS) fail_idle("while the script's gate stayed closed", GATED_IDLE_MS);
  console_sleep_on(-1, -1, wait);
}

void scripted_nothing() {}
void scripted_keys(bool) {}

void scripted_stop() { console_record_standard_output(nullptr); }

const ConsoleBackend scripted_backend = {scripted_fetch, scripted_nothing, scripted_nothing, scripted_stop,
                                         scripted_keys};

void add(std::initializer_list<uint8_t> codes) {
  ScriptKey k{{0, 0}, 0, script().shift_state};
  for (uint8_t c : codes) k.codes[k.count++] = c;
  script().keys.push_back(k);
}

}  // namespace

void scripted_console_start(int columns, int rows) {
  Script& s = script();
  s = Script{};
  console_model_start(columns, rows, &scripted_backend);
  console_record_standard_output(&s.output);
}

void script_key(int code) { add({static_cast<uint8_t>(code)}); }
void script_scan(int scan_code) { add({0, static_cast<uint8_t>(scan_code)}); }
void script_text(const char* text) {
  for (const char* p = text; *p != 0; ++p) script_key(static_cast<unsigned char>(*p));
}
void script_shift_state(uint8_t shift_state) { script().shift_state = shift_state; }
void script_gate(bool (*ready)()) { script().gate = ready; }
bool script_done() { return script().keys.empty() && !console_key_waiting(); }
void script_idle_limit(unsigned milliseconds) { script().idle_limit_ms = milliseconds; }

namespace {
const Cell* cell(int column, int row) {
  if (column < 1 || column > console_columns() || row < 1 || row > console_rows()) return nullptr;
  return &console_row_cells(row - 1)[column - 1];
}
}  // namespace

uint8_t cell_byte(int column, int row) { return cell(column, row) ? cell(column, row)->byte : 0; }
unsigned cell_attribute(int column, int row) { return cell(column, row) ? cell(column, row)->attribute : 0; }

std::string screen_text(int column, int row, int length) {
  std::string text;
  for (int x = column; x < column + length && cell(x, row); ++x) text.push_back(static_cast<char>(cell(x, row)->byte));
  return text;
}

std::string screen_dump() {
  std::string dump;
  char label[16];
  for (int y = 1; y <= console_rows(); ++y) {
    std::snprintf(label, sizeof label, "%2d|", y);
    dump += label;
    dump += screen_text(1, y, console_columns());
    dump += "|\n";
  }
  return dump;
}

std::string standard_output() { return script().output; }
int cursor_shape() { return console_cursor_shape(); }
int beep_count() { return static_cast<int>(console_beep_count()); }
