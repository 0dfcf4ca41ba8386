#include "harness.h"

#include <cstdlib>

#include "platform/console/console.h"
#include "platform/console/scripted_console.h"
#include "platform/dos/dos.h"
#include "platform/line/line.h"
#include "platform/pcat/pcat_machine.h"
#include "src/startup/startup.h"

namespace {
constexpr unsigned IDLE_LIMIT_MS = 20000;
}

void harness_start(int columns, int rows)
{
  unsetenv("DBG68_COM2");
  unsetenv("DBG68_BOARD_BPS");
  set_real_delay(false);
  ASSERT_TRUE(line_open("DBG68_COM2"));
  pcat_machine_start();
  scripted_console_start(columns, rows);
  script_gate(line_idle);
  script_idle_limit(IDLE_LIMIT_MS);
  script_shift_state(SHIFT_NUM_LOCK);
}

void harness_stop()
{
  pcat_machine_stop();
  line_close();
}

int harness_run() { return debugger_main(); }

void press(Key key, int times)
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
    if (b.key != key) continue;
    for (int i = 0; i < times; ++i) {
      if (b.scan) script_scan(b.scan);
      else script_key(b.code);
    }
  }
}

void type_text(const char* text) { script_text(text); }
void answer_ready() { script_key(' '); }
void hold_shift_state(uint8_t state) { script_shift_state(state); }
void press_quit() { script_key('q'); }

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
