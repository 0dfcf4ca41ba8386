// The scripted console backend for tests: the grid lives in memory, keys
// come from a script, and any cell range can be read back.
#pragma once

#include <cstdint>
#include <string>

void scripted_console_start(int columns, int rows);

// Keys are the bytes console_getch() hands out (an extended key is 0, then
// its scan code). A key is handed out only while the gate, when one is set,
// answers true: tests gate on line_idle() so that a key arrives only when the
// program has finished its exchange with the board.
void script_key(int code);
void script_scan(int scan_code);                  // 0, then the scan code
void script_text(const char* text);
void script_shift_state(uint8_t shift_state);    // applies to the keys scripted after it
void script_gate(bool (*ready)());
bool script_done();                               // every scripted key has been read
// When the program waits for a key after the script has run out for this
// long, the test fails with a dump of the screen instead of hanging.
void script_idle_limit(unsigned milliseconds);

uint8_t cell_byte(int column, int row);
unsigned cell_attribute(int column, int row);
std::string screen_text(int column, int row, int length);   // the bytes of a cell range
std::string screen_dump();                                  // every row, for failure messages
std::string standard_output();                              // what std_printf wrote, in order
int cursor_shape();
int beep_count();                                           // console beeps and BEL to standard output
