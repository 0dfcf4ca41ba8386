// The console's model shared by its backends: the cell grid, the cursor and
// the key queue. Backends plug in through ConsoleBackend.
#pragma once

#include "platform/console/console.h"

#include <cstdint>
#include <string>

// How a cell takes part in a Shift-JIS double-byte character.
enum CellPair : uint8_t {
  PAIR_NONE = 0,   // a byte of its own
  PAIR_LEAD = 1,   // first half; the next cell is its PAIR_TRAIL
  PAIR_TRAIL = 2,
  PAIR_CUT = 3,    // half of a character cut by the edge or a later write: shown blank
};

struct Cell {
  uint8_t byte;
  uint8_t pair;
  uint16_t attribute;
};

// How long a look for keys may wait when none has come: not at all (the
// shift state), a millisecond at most (kbhit, which the program polls while
// it has other work), or until something may have happened (getch, where the
// program can do nothing else).
enum FetchWait { FETCH_NOW, FETCH_BRIEFLY, FETCH_BLOCK };

struct ConsoleBackend {
  // Moves waiting keys into the queue; when waiting and nothing arrived,
  // sleeps (console_sleep_on) until the keyboard, the line or a signal may
  // have brought something.
  void (*fetch)(FetchWait wait);
  void (*present)();    // shows what changed
  void (*beep)();
  void (*stop)();
  void (*ctrl_c_as_key)(bool as_key);   // see console_ctrl_c_as_key
};

void console_model_start(int columns, int rows, const ConsoleBackend* backend);
int console_columns();
int console_rows();
const Cell* console_row_cells(int row);          // row 0-based
bool console_take_dirty_row(int row);            // true once after the row changed
void console_mark_all_dirty();
void console_cursor(int* column, int* row);      // 0-based
int console_cursor_shape();

AttributeStyle console_attribute_style();
unsigned console_beep_count();
void console_record_standard_output(std::string* record);   // nullptr: stop recording
// What standard output wrote since the screen was last cleared: the messages
// a program ending now leaves on its screen.
const std::string& console_output_since_clear();

// Keys from a backend: a terminal key goes through the installed translator;
// scripted keys are already the machine's codes.
void console_key_event(const KeyEvent& event);
void console_queue_code(uint8_t code, uint8_t shift_state);
bool console_key_waiting();

// Waits until the terminal descriptor (or -1), the line or the signal
// descriptor (or -1) is readable: while the machine is still moving, not at
// all; with FETCH_BLOCK, a terminal and nothing else to do, for as long as it
// takes; else a millisecond at most. Returns 1 when the terminal is
// readable, -1 when it has hung up, else 0.
int console_sleep_on(int terminal_fd, int signal_fd, FetchWait wait);
