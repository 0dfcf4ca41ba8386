#include "harness.h"

#include <cstdlib>
#include <deque>
#include <map>

#include "board/board.h"
#include "platform/console/console.h"
#include "platform/console/scripted_console.h"
#include "platform/dos/dos.h"
#include "platform/line/line.h"
#include "platform/pcat/pcat_machine.h"
#include "src/drivers/link_driver.h"
#include "src/link/protocol.h"
#include "src/screen/register_windows.h"
#include "src/state/keys.h"
#include "src/state/screen_state.h"
#include "src/startup/startup.h"

namespace {

constexpr unsigned IDLE_LIMIT_MS = 20000;

struct Checkpoint {
  int position;   // keys scripted before it
  std::function<void()> check;
};
struct Hold {
  int position;   // keys scripted before it; the later ones wait for ready
  std::function<bool()> ready;
};
std::deque<Checkpoint> Checkpoints;
std::deque<Hold> Holds;
int KeysScripted = 0;
int KeysHanded = 0;
// Keys that wait for a state of their own instead of a quiet line.
std::map<int, std::function<bool()>> KeyConditions;

// Until the driver takes the line (receive interrupts on), what the board
// sends stays on the line and keys go out at once. From then on a key goes
// out only while nothing is on its way: the line idle, no byte in the UART
// and none waiting in the driver's buffer (a prompt just received would
// otherwise let a key slip into the wait that is about to take it).
// The checks due before the key run first.
bool gate()
{
  while (!Holds.empty() && Holds.front().position <= KeysHanded) {
    if (!Holds.front().ready()) return false;
    Holds.pop_front();
  }
  auto condition = KeyConditions.find(KeysHanded);
  if (condition != KeyConditions.end() ? !condition->second() : !link_quiet()) return false;
  while (!Checkpoints.empty() && Checkpoints.front().position <= KeysHanded) {
    Checkpoint c = std::move(Checkpoints.front());
    Checkpoints.pop_front();
    c.check();
  }
  ++KeysHanded;
  return true;
}

void key(int code)
{
  script_key(code);
  ++KeysScripted;
}

void scan(int code)
{
  script_scan(code);
  ++KeysScripted;
}

// What an earlier case's run of the debugger left in the system's own state.
void forget_earlier_runs()
{
  screen_state_reset();
  register_windows_reset();
  forget_held_keys();
  link_start();
}

}  // namespace

bool link_quiet()
{
  // Until the driver takes the line (receive interrupts on), nothing can be
  // on its way to the program. From then on: nothing in the line, the UART or
  // the transmitter, and the driver's buffer not being taken. Bytes may stay
  // in that buffer between exchanges (a prompt that came after the closing
  // sync had seen one); they count as quiet once the count holds still.
  static unsigned last_count = 0;
  static int steady_polls = 0;
  const UartRegisters uart = pcat_uart_registers();
  if (!(uart.ier & 0x01)) return true;
  if (!line_idle() || (uart.lsr & 0x01) || uart.thr_full) {
    steady_polls = 0;
    return false;
  }
  const unsigned count = receive_count();
  steady_polls = count == last_count ? steady_polls + 1 : 0;
  last_count = count;
  return count == 0 || steady_polls >= 20;
}

namespace {

// The machine and the scripted console, once a far end stands on the line,
// with nothing of an earlier case's script or run left over.
void start_machine_and_script(int columns, int rows)
{
  pcat_machine_start();
  scripted_console_start(columns, rows);
  Checkpoints.clear();
  Holds.clear();
  KeyConditions.clear();
  KeysScripted = KeysHanded = 0;
  script_gate(gate);
  script_idle_limit(IDLE_LIMIT_MS);
  script_shift_state(SHIFT_NUM_LOCK);
  forget_earlier_runs();
}

}  // namespace

void harness_start(int columns, int rows)
{
  unsetenv("DBG68_COM2");
  unsetenv("DBG68_BOARD_BPS");
  set_real_delay(false);
  ASSERT_TRUE(line_open("DBG68_COM2"));
  start_machine_and_script(columns, rows);
}

void harness_stop()
{
  pcat_machine_stop();
  line_close();
  line_power_off_board();   // the next case starts from the board at power-on
}

int harness_run() { return debugger_main(); }

void read_back_page(uint32_t address)
{
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (read_page(address) == 0) return;
    link_start();   // the next exchange may go again
  }
  ADD_FAILURE() << "the board did not answer a page read at 0x" << std::hex << address;
}

void plant(uint32_t address, const std::vector<uint8_t>& bytes)
{
  serial_open();
  for (size_t done = 0; done < bytes.size(); done += 256) {
    uint32_t page = address + uint32_t(done);
    // The monitor drops a transfer whose bytes stop coming, as a test
    // process starved under load can make them: written until read back.
    for (int attempt = 0;; ++attempt) {
      read_back_page(page);
      bool written = true;
      for (size_t i = 0; i < 256 && done + i < bytes.size(); ++i) written &= MemoryPage[i] == bytes[done + i];
      if (written) break;
      if (attempt == 3) {
        ADD_FAILURE() << "the board did not keep a planted page at 0x" << std::hex << page;
        break;
      }
      for (size_t i = 0; i < 256 && done + i < bytes.size(); ++i) MemoryPage[i] = bytes[done + i];
      if (write_page(page) != 0) link_start();
    }
  }
  serial_close();
}

void plant_registers(const std::function<void()>& edit)
{
  serial_open();
  refresh_registers();
  edit();
  for (int i = 0; i < 256; ++i) MemoryPage[i] = RegisterArea[i];
  write_page(REGISTER_SAVE_AREA);
  CommandBlock[3] = CMD_LOAD_REGISTERS;
  for (int i = 0; i < 32; ++i) MemoryPage[i] = CommandBlock[i];
  send_command_block(COMMAND_BLOCK_ADDRESS);
  serial_close();
}

std::vector<uint8_t> repeated(const std::vector<uint8_t>& pattern, int count)
{
  std::vector<uint8_t> bytes;
  while (int(bytes.size()) < count) bytes.insert(bytes.end(), pattern.begin(), pattern.end());
  bytes.resize(count);
  return bytes;
}

void checkpoint(std::function<void()> check) { Checkpoints.push_back({KeysScripted, std::move(check)}); }

void hold_keys_until(std::function<bool()> ready) { Holds.push_back({KeysScripted, std::move(ready)}); }

int keys_handed() { return KeysHanded; }

void press(Key which, int times)
{
  struct Binding {
    Key key;
    int scan;   // 0: an ordinary character
    int code;
  };
  static constexpr Binding Bindings[] = {
      {Key::F1, SCAN_F1, 0}, {Key::F2, SCAN_F2, 0}, {Key::F3, SCAN_F3, 0}, {Key::F4, SCAN_F4, 0},
      {Key::Up, SCAN_UP, 0}, {Key::Down, SCAN_DOWN, 0}, {Key::Left, SCAN_LEFT, 0},
      {Key::Right, SCAN_RIGHT, 0}, {Key::PageUp, SCAN_PAGE_UP, 0},
      {Key::PageDown, SCAN_PAGE_DOWN, 0}, {Key::End, SCAN_END, 0},
      {Key::Enter, 0, 13}, {Key::Escape, 0, 27}, {Key::Space, 0, ' '}, {Key::Star, 0, '*'},
      {Key::Quit, 0, 'q'},
  };
  for (const Binding& b : Bindings) {
    if (b.key != which) continue;
    for (int i = 0; i < times; ++i) {
      if (b.scan) scan(b.scan);
      else key(b.code);
    }
  }
}

void type_text(const char* text)
{
  for (const char* p = text; *p; ++p) key(static_cast<unsigned char>(*p));
}
void answer_ready() { key(' '); }
void hold_shift_state(uint8_t state) { script_shift_state(state); }
void press_quit() { key('q'); }

std::string text_at(int column, int row, int length) { return screen_text(column, row, length); }
unsigned attr_at(int column, int row) { return cell_attribute(column, row); }

bool range_has_attr(int column, int row, int length, unsigned attribute)
{
  for (int i = 0; i < length; ++i)
    if (cell_attribute(column + i, row) != attribute) return false;
  return true;
}

std::string row_text(int row)
{
  int columns = 80, rows = 25;
  console_text_info(&columns, &rows);
  return screen_text(1, row, columns);
}

int find_row(const std::string& needle)
{
  int columns = 80, rows = 25;
  console_text_info(&columns, &rows);
  for (int row = 1; row <= rows; ++row)
    if (row_text(row).find(needle) != std::string::npos) return row;
  return 0;
}

std::string screen() { return screen_dump(); }

void peer_link_start(const LinePeer* peer)
{
  set_real_delay(false);
  line_open_peer(peer);
  pcat_machine_start();
  scripted_console_start(80, 25);
  script_gate(line_idle);
  script_idle_limit(10000);
  forget_earlier_runs();
  serial_open();
}

void peer_link_stop()
{
  serial_close();
  pcat_machine_stop();
  line_close();
}

void next_key_waits_for(std::function<bool()> ready) { KeyConditions[KeysScripted] = std::move(ready); }

bool link_notice_shown()
{
  // タ−ゲットが応答しません Esc で中止, from column 45 of the bottom row
  static const std::string Notice =
      "\x83^\x81|\x83Q\x83" "b\x83g\x82\xaa\x89\x9e\x93\x9a\x82\xb5\x82\xdc\x82\xb9\x82\xf1 Esc \x82\xc5\x92\x86\x8e~";
  int columns = 80, rows = 25;
  console_text_info(&columns, &rows);
  return screen_text(45, rows, int(Notice.size())) == Notice;
}

// ---- the board's monitor as a scripted peer ----
namespace {

struct BoardPeer {
  Monitor* monitor = nullptr;
  std::deque<uint8_t> output;
  std::string line;                 // the host's command line being sent
  BoardFault fault = BoardFault::None;
  bool drop_at_sign = false;        // the '@' that answers the current write goes missing
};
BoardPeer Board;

void board_collect()
{
  if (Board.monitor && monitor_running(Board.monitor)) monitor_run(Board.monitor, 1000);
  monitor_tick(Board.monitor);
  for (char c : monitor_take_output(Board.monitor)) {
    if (c == '@' && Board.drop_at_sign) {
      Board.drop_at_sign = false;
      continue;
    }
    Board.output.push_back(uint8_t(c));
  }
}

void board_put(uint8_t byte)
{
  if (Board.fault == BoardFault::Silent) return;
  const bool taking_text = monitor_waiting(Board.monitor);
  monitor_receive(Board.monitor, byte);
  if (taking_text && byte == '\r') {
    if (Board.fault == BoardFault::DropWriteAtSign && Board.line.rfind("bmr ", 0) == 0) {
      Board.drop_at_sign = true;
      Board.fault = BoardFault::None;
    }
    Board.line.clear();
  } else if (taking_text) {
    Board.line.push_back(char(byte));
  }
  board_collect();
}

bool board_get(uint8_t* byte)
{
  if (Board.fault == BoardFault::Silent) return false;
  board_collect();
  if (Board.output.empty()) return false;
  *byte = Board.output.front();
  Board.output.pop_front();
  return true;
}

bool board_idle()
{
  if (Board.fault == BoardFault::Silent) return true;
  board_collect();
  return Board.output.empty() && monitor_waiting(Board.monitor);
}

const LinePeer BoardMonitorPeer = {board_get, board_put, board_idle};

}  // namespace

void harness_start_board_peer(int columns, int rows)
{
  monitor_destroy(Board.monitor);
  Board = BoardPeer{};
  Board.monitor = monitor_create();
  set_real_delay(false);
  line_open_peer(&BoardMonitorPeer);
  start_machine_and_script(columns, rows);
}

void board_peer_fault(BoardFault fault) { Board.fault = fault; }

std::vector<uint8_t> board_peer_memory(uint32_t address, uint32_t count)
{
  std::vector<uint8_t> bytes(count);
  cpu_read(monitor_cpu(Board.monitor), address, bytes.data(), count);
  return bytes;
}
