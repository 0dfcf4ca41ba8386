// The PC-9801 extensions of MS-DOS on interrupt 0xDC that the system calls:
// key assignment (function 0x0D) and direct console output (function 0x10).
#pragma once

#include <cstdint>

// Key numbers of INT DCh function 0x0D.
enum DosKeyNumber : int {
  DOS_KEY_F1 = 0x01,             // 0x01-0x0A f.1-f.10
  DOS_KEY_SHIFT_F1 = 0x0B,       // 0x0B-0x14 SHIFT + f.1-f.10
  DOS_KEY_ROLL_UP = 0x15,
  DOS_KEY_ROLL_DOWN = 0x16,
  DOS_KEY_INS = 0x17,
  DOS_KEY_DEL = 0x18,
  DOS_KEY_UP = 0x19,
  DOS_KEY_LEFT = 0x1A,
  DOS_KEY_RIGHT = 0x1B,
  DOS_KEY_DOWN = 0x1C,
  DOS_KEY_HOME_CLR = 0x1D,
  DOS_KEY_HELP = 0x1E,
  DOS_KEY_SHIFT_HOME_CLR = 0x1F,
  DOS_KEY_VF1 = 0x20,            // 0x20-0x24 VF1-VF5
  DOS_KEY_SHIFT_VF1 = 0x25,      // 0x25-0x29 SHIFT + VF1-VF5
  DOS_KEY_CTRL_F1 = 0x2A,        // 0x2A-0x33 CTRL + f.1-f.10
  DOS_KEY_CTRL_VF1 = 0x34,       // 0x34-0x38 CTRL + VF1-VF5
  DOS_KEY_LAST = 0x38,
};

// Function 0x0D for one key: the key gives the bytes of data up to the first
// zero byte (at most 6). Returns 0, or -1 for a key number outside 0x01-0x38.
int int_dc_assign_key(int key_number, const uint8_t data[6]);

// Function 0x10, sub-function 0: one character to the console. The console
// interprets escape sequences: ESC [ > 1 h hides the function-key line,
// ESC [ > 1 l shows it again; other sequences are swallowed; every other byte
// is written at the cursor.
void int_dc_put_char(uint8_t byte);

bool pc98_function_key_line_shown();

// The state after booting MS-DOS: default key assignments, function-key line
// shown (called by pc98_machine_start).
void int_dc_reset();
