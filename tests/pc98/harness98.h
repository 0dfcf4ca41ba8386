// End-to-end harness for dbg68n98: the emulated PC-9801, the built-in board
// at the far end of the RS-232C line and the scripted console. Keys are
// scripted as the PC-9801 keyboard gives them once start-up has assigned its
// keys; each is handed out only while the line is idle. Every script must end
// the program (press98(Key98::Quit)).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/console/console.h"

// Starts the machine, the line (the built-in board; DBG68_RS232C and
// DBG68_BOARD_BPS are cleared), the PC-9801 console hooks and a scripted
// console of the given size. Real millisecond waits are off.
void harness98_start(int columns = 80, int rows = 25);
void harness98_stop();
int harness98_run();   // the program's exit status

// The keys of the PC-9801 keyboard the tests press, with the terminal keys
// that stand for them.
enum class Key98 {
  F1, F2, F3, F4,               // f.1-f.4
  Up, Down, Left, Right,
  RollUp, RollDown, Help, Ins, Del, Vf1,
  Escape, Enter, Space, Star, Quit,
};
KeyEvent terminal_key(Key98 key);
// What the key gives after start-up, by the machine's and the assigned codes.
std::string key_codes(Key98 key);

void press98(Key98 key, int times = 1);
void type98(const char* text);
void answer_ready98();
// Runs the check when the program asks for the key after those scripted so far.
void checkpoint98(std::function<void()> check);
// The keys scripted after this go out only once ready() holds as well.
void hold98_until(std::function<bool()> ready);

// Target memory written before the run and read back after it, through
// the program's own link operations.
void plant98(uint32_t address, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> target98(uint32_t address, uint32_t count);

class Pc98EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override { harness98_start(80, 25); }
  void TearDown() override { harness98_stop(); }
};
