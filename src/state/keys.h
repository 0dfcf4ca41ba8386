// The keyboard as the debugger reads it. A key is one byte, a PC/AT
// extended key (0, then its scan code) or a Shift-JIS double-byte character
// (lead and trail byte), taken together so that no half of one is ever read
// as a key of its own. Keys typed while an exchange with the target runs are
// held here, in order, and handed out before any newer key.
#pragma once

#include <cstdint>

constexpr int KEY_ESC = 27;
constexpr int KEY_ENTER = 13;
constexpr int KEY_BACKSPACE = 8;

struct KeyPress {
  int code;        // the byte; 0 for a PC/AT extended key
  int second;      // the scan code of an extended key or the trail byte of a pair; -1 when none
  uint8_t shift;   // the shift-state byte that went with it (PC/AT)
};

bool is_sjis_lead(int byte);

// A key is waiting, held or at the console. With none it first sleeps until
// a key, the line or a signal may have brought something: for the main loop
// between keys, which looks at the line after each wake.
bool key_waiting();
// The next key, held ones first; waits for one.
KeyPress read_keypress();

// For the waits of an exchange: takes every key that is waiting at the
// console; true when one of them is ESC (which is used up, with the keys
// held before it: they belonged to the command it gives up). The others are
// held for the program in the order they were typed.
bool escape_requested();

// Hands the held keys back to the console, for readers that take the
// console's keys themselves (terminal mode, the help screen's line).
void give_back_held_keys();
// After an ESC that cancelled an entry: on the PC-9801 a function key still
// on its MS-DOS default sends ESC and a letter at once, and the entry takes
// that letter too, so that it never reaches the main loop as a command.
void take_rest_of_function_key();

// Drops the held keys, for a second run of the debugger in the same process.
void forget_held_keys();
