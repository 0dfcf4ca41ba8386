// End-to-end harness for the PC/AT program: the emulated PC/AT, the
// built-in board at the far end of COM2 and the scripted console. A test
// scripts its keys (once the link is open, each handed out only while no
// byte is on its way between the board and the program), runs the
// debugger to its end and then reads the screen cells and the state left
// behind. Every script must end the program (press_quit), or the scripted
// console's idle limit fails the test with a dump of the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/line/line.h"

// Starts the machine, the line (the built-in board; DBG68_COM2 and
// DBG68_BOARD_BPS are cleared) and a scripted console of the given size.
// Real millisecond waits are off; delay() calls are only counted.
void harness_start(int columns = 80, int rows = 25);

// True when no byte is on its way to the program: the gate of scripted keys.
bool link_quiet();

// The emulated PC/AT with a scripted peer at the far end of the line, the
// scripted console and the driver open, for tests below the main loop.
void peer_link_start(const LinePeer* peer);
void peer_link_stop();

void harness_stop();
// Runs the program and returns its exit status.
int harness_run();

// A page read for the test's own look at the board, before or after a run
// (MemoryPage then holds the page): a read that did not complete is tried
// again, and fails the test when it never completes, instead of leaving an
// old or unread page to be taken for memory.
void read_back_page(uint32_t address);

// Writes bytes into the board's memory through the monitor, before the run
// and before any key is scripted (whole pages: the rest of the last page
// keeps the board's contents).
void plant(uint32_t address, const std::vector<uint8_t>& bytes);
// Sets the target's registers before the run: the edit changes RegisterImage
// as fetched from the target, which then takes it over (CMD_LOAD_REGISTERS).
void plant_registers(const std::function<void()>& edit);
// A page of 256 bytes made of the pattern repeated.
std::vector<uint8_t> repeated(const std::vector<uint8_t>& pattern, int count = 256);

// Runs the check when the program asks for the key after the ones scripted
// so far, that is, once it has handled all of them. Checks scripted after the
// last key never run: end every script with press_quit().
void checkpoint(std::function<void()> check);

// The harness with the built-in board's monitor as a scripted peer in its
// place (a fresh board), so that faults can be put on the line. Stop it
// with harness_stop().
void harness_start_board_peer(int columns = 80, int rows = 25);
enum class BoardFault {
  None,
  DropWriteAtSign,   // the '@' that answers the next page write is lost on the line
  Silent,            // the monitor takes nothing and says nothing
};
void board_peer_fault(BoardFault fault);
std::vector<uint8_t> board_peer_memory(uint32_t address, uint32_t count);

// The next key scripted goes out once ready() holds, instead of once the
// line is quiet.
void next_key_waits_for(std::function<bool()> ready);
// The bottom row says that the target is not answering.
bool link_notice_shown();

// ---- keys ----
enum class Key {
  F1, F2, F3, F4, Up, Down, Left, Right, PageUp, PageDown, End,
  Enter, Escape, Space, Star, Quit,
};
void press(Key key, int times = 1);
void type_text(const char* text);            // ordinary characters, as typed
void answer_ready();                         // the key at the readiness prompt
// The shift-state byte for the keys scripted after it (Num Lock alone by default).
void hold_shift_state(uint8_t state);
void press_quit();

// The keys scripted after this call go out only once ready() holds as well
// (a state the test waits for, e.g. a number of page writes seen).
void hold_keys_until(std::function<bool()> ready);

// The keys handed to the program so far.
int keys_handed();

// ---- the screen ----
std::string text_at(int column, int row, int length);
unsigned attr_at(int column, int row);
// Every cell of the range has the attribute.
bool range_has_attr(int column, int row, int length, unsigned attribute);
std::string row_text(int row);                // the whole row
int find_row(const std::string& needle);      // first row containing the text, 0 when none
std::string screen();                         // for failure messages

// A fixture that starts the harness on 80 x 25 and stops it afterwards.
class DebuggerTest : public ::testing::Test {
 protected:
  void SetUp() override { harness_start(80, 25); }
  void TearDown() override { harness_stop(); }
};
