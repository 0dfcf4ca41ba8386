#include "harness98.h"

#include <cstdlib>
#include <deque>

#include "platform/console/scripted_console.h"
#include "platform/dos/dos.h"
#include "platform/line/line.h"
#include "platform/pc98/pc98.h"
#include "src/drivers/pc98/rs_driver.h"
#include "src/link/protocol.h"
#include "src/screen/register_windows.h"
#include "src/state/keys.h"
#include "src/startup/startup.h"
#include "src/state/screen_state.h"

namespace {

constexpr unsigned IDLE_LIMIT_MS = 20000;

struct Checkpoint {
  int position;   // keys scripted before it
  std::function<void()> check;
};
std::deque<Checkpoint> Checkpoints;
std::deque<std::pair<int, std::function<bool()>>> Holds;   // from a key position on, until ready
int KeysScripted = 0;
int KeysHanded = 0;

bool gate() {
  // Until the driver takes the line (the receive interrupt enabled), nothing
  // the board sends is for the program: what it sent before stays in the
  // line behind a full receiver, so keys go out at once.
  const bool link_open = (pc98_port_c() & 0x01) != 0;
  if (link_open && !line_idle()) return false;
  for (; !Holds.empty() && Holds.front().first <= KeysHanded; Holds.pop_front())
    if (!Holds.front().second()) return false;
  while (!Checkpoints.empty() && Checkpoints.front().position <= KeysHanded) {
    Checkpoint c = std::move(Checkpoints.front());
    Checkpoints.pop_front();
    c.check();
  }
  ++KeysHanded;
  return true;
}

void code(uint8_t byte) {
  script_key(byte);
  ++KeysScripted;
}

struct Binding {
  Key98 key;
  KeyEvent event;
  const char* codes;   // after start-up
};
// ROLL UP, ROLL DOWN, HELP, INS, DEL and VF1 give what start-up assigned.
const Binding Bindings[] = {
    {Key98::F1, {KEY_FUNCTION, 1, false, false, false}, "\x1BS"},
    {Key98::F2, {KEY_FUNCTION, 2, false, false, false}, "\x1BT"},
    {Key98::F3, {KEY_FUNCTION, 3, false, false, false}, "\x1BU"},
    {Key98::F4, {KEY_FUNCTION, 4, false, false, false}, "\x1BV"},
    {Key98::Up, {KEY_UP_ARROW, 0, false, false, false}, "\x0B"},
    {Key98::Down, {KEY_DOWN_ARROW, 0, false, false, false}, "\x0A"},
    {Key98::Left, {KEY_LEFT_ARROW, 0, false, false, false}, "\x08"},
    {Key98::Right, {KEY_RIGHT_ARROW, 0, false, false, false}, "\x0C"},
    {Key98::RollUp, {KEY_PAGE_UP, 0, false, false, false}, "I"},
    {Key98::RollDown, {KEY_PAGE_DOWN, 0, false, false, false}, "Q"},
    {Key98::Help, {KEY_END_KEY, 0, false, false, false}, "\\"},
    {Key98::Ins, {KEY_INSERT_KEY, 0, false, false, false}, "^"},
    {Key98::Del, {KEY_DELETE_KEY, 0, false, false, false}, "S"},
    {Key98::Vf1, {KEY_FUNCTION, 11, false, false, false}, "\x01"},
    {Key98::Escape, {KEY_CHAR, 27, false, false, false}, "\x1B"},
    {Key98::Enter, {KEY_CHAR, 13, false, false, false}, "\r"},
    {Key98::Space, {KEY_CHAR, ' ', false, false, false}, " "},
    {Key98::Star, {KEY_CHAR, '*', false, false, false}, "*"},
    {Key98::Quit, {KEY_CHAR, 'q', false, false, false}, "q"},
};

const Binding& binding(Key98 key) {
  for (const Binding& b : Bindings)
    if (b.key == key) return b;
  return Bindings[0];
}

}  // namespace

void harness98_start(int columns, int rows) {
  unsetenv("DBG68_RS232C");
  unsetenv("DBG68_BOARD_BPS");
  set_real_delay(false);
  ASSERT_TRUE(line_open("DBG68_RS232C"));
  pc98_machine_start();
  console_set_key_translator(pc98_translate_key);
  console_set_attribute_style(pc98_attribute_style);
  scripted_console_start(columns, rows);
  Checkpoints.clear();
  Holds.clear();
  KeysScripted = KeysHanded = 0;
  script_gate(gate);
  script_idle_limit(IDLE_LIMIT_MS);
  // Nothing an earlier case's run left (screens, windows, held keys, what
  // the link gave up) carries over.
  screen_state_reset();
  register_windows_reset();
  forget_held_keys();
  link_start();
}

void harness98_stop() {
  rs_link_reset();
  pc98_machine_stop();
  line_close();
  line_power_off_board();   // the next case starts from the board at power-on
}

int harness98_run() { return debugger_main(); }

KeyEvent terminal_key(Key98 key) { return binding(key).event; }
std::string key_codes(Key98 key) { return binding(key).codes; }

void press98(Key98 key, int times) {
  for (int i = 0; i < times; ++i)
    for (const char* p = binding(key).codes; *p; ++p) code(static_cast<uint8_t>(*p));
}

void type98(const char* text) {
  for (const char* p = text; *p; ++p) code(static_cast<uint8_t>(*p));
}

void answer_ready98() { code(' '); }

void checkpoint98(std::function<void()> check) { Checkpoints.push_back({KeysScripted, std::move(check)}); }
void hold98_until(std::function<bool()> ready) { Holds.emplace_back(KeysScripted, std::move(ready)); }

namespace {
// The link as the program has it after start-up (page reads mark their
// progress on the bottom row).
void open_link() {
  console_text_info(&ScreenSize.columns, &ScreenSize.rows);
  link_prepare();
  serial_open();
}
}  // namespace

void plant98(uint32_t address, const std::vector<uint8_t>& bytes) {
  open_link();
  for (size_t done = 0; done < bytes.size(); done += 256) {
    uint32_t page = address + uint32_t(done);
    read_page(page);
    for (size_t i = 0; i < 256 && done + i < bytes.size(); ++i) MemoryPage[i] = bytes[done + i];
    write_page(page);
  }
  serial_close();
}

std::vector<uint8_t> target98(uint32_t address, uint32_t count) {
  std::vector<uint8_t> bytes;
  open_link();
  for (uint32_t done = 0; done < count; done += 256) {
    read_page(address + done);
    for (uint32_t i = 0; i < 256 && done + i < count; ++i) bytes.push_back(uint8_t(MemoryPage[i]));
  }
  serial_close();
  return bytes;
}
