// Scripting the command menu end to end, with pictures of the screen taken
// while the program runs: a picture is taken when the program asks for a
// chosen key of the script, with the line idle, so what it shows is what
// the user saw at that moment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/harness.h"

// Keys scripted through these are counted, so that a picture can be asked
// for "before the next key"; keys scripted with the harness's press() or
// type_text() are not, so only press_quit() may follow the last picture.
void key(Key k, int times = 1);
void text(const char* t);
void byte_key(int code);       // one raw key code
int keys_so_far();

// The screen as it was when the program asked for key number `index`
// (0-based, counted by the calls above; start_menu() is key 0).
struct Picture {
  std::vector<std::string> rows;                 // rows[r - 1]: the bytes of row r
  std::vector<std::vector<unsigned>> attributes; // attributes[r - 1][c - 1]
  int cursor_column = 0, cursor_row = 0;
  bool taken = false;
  std::string text(int column, int row, int length) const;
  unsigned attribute(int column, int row) const;
  bool has_attribute(int column, int row, int length, unsigned attribute) const;
  std::string dump() const;
};
// Asks for a picture before the next key; returns its number.
int picture_before_next_key();
const Picture& picture(int number);

// Gates the script on the line and takes the pictures; start_menu() calls
// it. A key goes out only while nothing is on its way to the program,
// unless next_key_awaits() was called before it was scripted: such a key
// waits for the built-in board's state instead, for keys that must reach the
// program while the target runs or while the report of its run waits unread.
void install_picture_gate();
enum class TargetState {
  Running,   // a program runs, and the program has read all the monitor sent
  Stopped,   // a run has ended since the key before went out
  Exchanging,   // bytes are on their way between the program and the board: a key typed mid-exchange
};
void next_key_awaits(TargetState state);

// The readiness key and a fresh command menu selection.
void start_menu();
// Selects an item (1-based) of a group (Left until the group, then Right
// until the item) from wherever the selection stands.
void select_item(int group, int item);
void select_menu_item(int item);   // group 0: 1 DIS ... 9 h file load
int selected_item();
// Space on the selected item.
void act();

// The count entry of trace (6) or jump (7): the item, the count and Enter.
void run(int item, const char* count);
// A typed value over the selected register: group 1 BP0-BP7, group 4 D0-D7,
// A0-A7, PC (17).
void edit(int group, int item, const char* value);

// The register window's value of a register: D0-D7 rows 1-8, A0-A7 9-16,
// PC 17, at column 73.
std::string reg(const Picture& p, int row);
std::string hex8(uint32_t v);   // as the windows show a long: "%08x"

// Target memory read back through the board after the program has ended.
std::vector<uint8_t> target_bytes(uint32_t address, uint32_t count);
