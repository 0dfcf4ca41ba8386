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

struct ConsoleBackend {
  // Moves waiting keys into the queue; with wait set and nothing arrived,
  // sleeps at most a millisecond for the keyboard or the line, then looks again.
  void (*fetch)(bool wait);
  void (*present)();    // shows what changed
  void (*beep)();
  void (*stop)();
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

// Keys from a backend: a terminal key goes through the installed translator;
// scripted keys are already the machine's codes.
void console_key_event(const KeyEvent& event);
void console_queue_code(uint8_t code, uint8_t shift_state);
bool console_key_waiting();

// Sleeps until the terminal descriptor (or -1) or the line is readable, at
// most a millisecond; returns 1 when the terminal is readable, -1 when it has
// hung up, else 0.
int console_sleep_on(int terminal_fd);
