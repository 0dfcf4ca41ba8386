#include "command_script.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "platform/console/console.h"
#include "platform/console/scripted_console.h"
#include "platform/line/line.h"
#include "platform/pcat/pcat_machine.h"
#include "src/drivers/link_driver.h"
#include "src/link/protocol.h"

namespace {

int scripted = 0;        // keys scripted so far
int handed = 0;          // keys handed to the program so far
int item = 0;            // SelectedItem as the script leaves it
int group = 0;           // SelectionGroup as the script leaves it
std::map<int, TargetState> awaited;   // keys that wait for the target, not a quiet line
unsigned long runs_ended = 0;         // the board's ended runs when the last key went out
std::vector<int> wanted; // picture number -> key index
std::vector<Picture> pictures;

Picture take_picture()
{
  Picture p;
  int columns = 80, rows = 25;
  console_text_info(&columns, &rows);
  for (int r = 1; r <= rows; ++r) {
    p.rows.push_back(screen_text(1, r, columns));
    std::vector<unsigned> a;
    for (int c = 1; c <= columns; ++c) a.push_back(cell_attribute(c, r));
    p.attributes.push_back(a);
  }
  console_where(&p.cursor_column, &p.cursor_row);
  p.taken = true;
  return p;
}

// Running: a program runs and every byte the monitor sent before it started
// has been read, so the program waits for the run's end. Stopped: a run has
// ended since the last key went out, its report on its way.
bool target_in(TargetState state)
{
  if (state == TargetState::Stopped) return line_far_end_runs_ended() > runs_ended;
  if (state == TargetState::Exchanging) return !link_quiet();
  return line_far_end_running() && !(pcat_uart_registers().lsr & 0x01) && receive_count() == 0;
}

bool picture_gate()
{
  // As the harness's own gate: until the driver takes the line (receive
  // interrupts on), keys go out at once; from then on only while nothing is
  // on its way, in the line, the UART or the driver's buffer.
  // A key awaiting the target goes out in that state instead.
  const auto state = awaited.find(handed);
  if (state == awaited.end() ? !link_quiet() : !target_in(state->second)) return false;
  for (size_t n = 0; n < wanted.size(); ++n)
    if (wanted[n] == handed) pictures[n] = take_picture();
  ++handed;
  runs_ended = line_far_end_runs_ended();
  return true;
}

}  // namespace

std::string Picture::text(int column, int row, int length) const
{
  if (row < 1 || row > int(rows.size())) return {};
  return rows[row - 1].substr(column - 1, length);
}

unsigned Picture::attribute(int column, int row) const { return attributes.at(row - 1).at(column - 1); }

bool Picture::has_attribute(int column, int row, int length, unsigned attr) const
{
  for (int i = 0; i < length; ++i)
    if (attribute(column + i, row) != attr) return false;
  return true;
}

std::string Picture::dump() const
{
  std::string out;
  for (size_t r = 0; r < rows.size(); ++r) out += std::to_string(r + 1) + "|" + rows[r] + "|\n";
  return out;
}

void key(Key k, int times)
{
  press(k, times);
  scripted += times;
  // The selection moves as the command window moves it: Right starts the
  // group over once the item count is reached (group 5 has no items).
  static constexpr int ItemCount[6] = {9, 8, 8, 11, 18, 1 << 30};
  for (int i = 0; i < times; ++i) {
    if (k == Key::Right) item = (item >= ItemCount[group] ? 0 : item) + 1;
    if (k == Key::Left) group = (group + 1) % 6;
  }
}

void text(const char* t)
{
  type_text(t);
  scripted += int(std::strlen(t));
}

void byte_key(int code)
{
  script_key(code);
  ++scripted;
}

int keys_so_far() { return scripted; }

int picture_before_next_key()
{
  wanted.push_back(scripted);
  pictures.emplace_back();
  return int(wanted.size()) - 1;
}

const Picture& picture(int number) { return pictures.at(number); }

void install_picture_gate() { script_gate(picture_gate); }

void next_key_awaits(TargetState state) { awaited[scripted] = state; }

void start_menu()
{
  scripted = handed = item = group = 0;
  awaited.clear();
  runs_ended = line_far_end_runs_ended();
  wanted.clear();
  pictures.clear();
  install_picture_gate();
  answer_ready();
  ++scripted;
}

void select_item(int target_group, int target)
{
  while (group != target_group) key(Key::Left);
  while (item != target) key(Key::Right);
}

void select_menu_item(int target) { select_item(0, target); }

int selected_item() { return item; }

void act() { key(Key::Space); }

std::vector<uint8_t> target_bytes(uint32_t address, uint32_t count)
{
  std::vector<uint8_t> bytes;
  serial_open();
  for (uint32_t done = 0; done < count; done += 256) {
    read_back_page(address + done);
    for (uint32_t i = 0; i < 256 && done + i < count; ++i) bytes.push_back(uint8_t(MemoryPage[i]));
  }
  serial_close();
  return bytes;
}

void run(int item, const char* count)
{
  select_menu_item(item);
  act();
  text(count);
  text("\r");
}

void edit(int group, int item, const char* value)
{
  select_item(group, item);
  act();
  text(value);
  text("\r");
}

std::string reg(const Picture& p, int row) { return p.text(73, row, 8); }

std::string hex8(uint32_t v)
{
  char text[16];
  std::snprintf(text, sizeof text, "%08x", unsigned(v));
  return text;
}
