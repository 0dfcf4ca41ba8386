// Go, trace and jump end to end on the built-in board, through the board's
// demonstration program at 0x400:
//   400 LEA $2000,A0      404 MOVEQ #9,D1     406 MOVEQ #0,D2
//   408 MOVEQ #10,D0      40A SUB.W D1,D0     40C BSR.S 436
//   40E MOVE.L D0,(A0)+   410 ADD.L D0,D2     412 DBF D1,408 ...
//   432 TRAP #15          434 BRA.S 400       436 MULU.W D0,D0   438 RTS
// The board starts with PC 0x400, SR 0x2700 and the data registers 0.
#include <cstdio>

#include "command_script.h"
#include "src/link/protocol.h"

namespace {

constexpr int ESC = 27;
constexpr unsigned PC_LINE = 0xCF;
constexpr unsigned BREAKPOINT_LINE = 0x4F;


struct TraceCase {
  const char* count;
  uint32_t pc, d0, d1, d2;
  const char* sr;        // as the register window shows it
  const char* low_flags; // the bits of SR's low byte
  int pc_row;            // row of the program-counter line
};
const TraceCase TraceCases[] = {
    {"1", 0x404, 0, 0, 0, "    2700", "00000000", 2},
    {"3", 0x408, 0, 9, 0, "    2704", "00000100", 4},   // MOVEQ #0 sets Z
    {"5", 0x40C, 1, 9, 0, "    2700", "00000000", 6},   // 10 - 9 = 1 clears it
};

class TraceTest : public DebuggerTest, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(TraceTest, FollowsTheProgramInTheWindows)
{
  const TraceCase& c = GetParam();
  start_menu();
  run(6, c.count);
  const int p = picture_before_next_key();
  press_quit();
  harness_run();

  const Picture& q = picture(p);
  EXPECT_EQ(reg(q, 17), hex8(c.pc)) << q.dump();
  EXPECT_EQ(reg(q, 1), hex8(c.d0));
  EXPECT_EQ(reg(q, 2), hex8(c.d1));
  EXPECT_EQ(reg(q, 3), hex8(c.d2));
  EXPECT_EQ(reg(q, 9), hex8(0x2000));
  EXPECT_EQ(q.text(73, 18, 8), c.sr);
  EXPECT_EQ(q.text(70, 20, 8), "00100111");
  EXPECT_EQ(q.text(70, 22, 8), c.low_flags);
  // The PC line is light red; the lines it left are back to normal; the
  // window still starts at 0x400.
  EXPECT_TRUE(q.has_attribute(1, c.pc_row, 42, PC_LINE)) << q.dump();
  for (int row = 1; row < c.pc_row; ++row) EXPECT_EQ(q.attribute(1, row), 0x1Fu) << "row " << row;
  EXPECT_EQ(q.text(1, 1, 4), "400:");
  EXPECT_EQ(q.text(45, 20, 12), "DIS      400");
  // The count field is cleared again.
  EXPECT_EQ(q.text(45, 25, 24), std::string(24, ' '));
}

INSTANTIATE_TEST_SUITE_P(Counts, TraceTest, ::testing::ValuesIn(TraceCases),
                         [](const ::testing::TestParamInfo<TraceCase>& i) { return "count_" + std::string(i.param.count); });

// A branch to a PC the window does not show: the window is painted from the
// new PC with its first line marked, and the main loop takes it over.
TEST_F(DebuggerTest, TraceOffTheWindowRepaintsFromTheNewPc)
{
  start_menu();
  select_menu_item(1);   // DIS 408: the window no longer shows 0x400
  act();
  text("408\r");
  edit(4, 17, "434");    // PC at the BRA.S back to 0x400
  run(6, "1");
  const int p = picture_before_next_key();
  key(Key::PageDown);    // the page after the new window
  const int next = picture_before_next_key();
  press_quit();
  harness_run();

  const Picture& q = picture(p);
  EXPECT_EQ(reg(q, 17), hex8(0x400)) << q.dump();
  EXPECT_EQ(q.text(1, 1, 4), "400:");
  EXPECT_TRUE(q.has_attribute(1, 1, 42, PC_LINE));
  EXPECT_EQ(q.attribute(1, 2), 0x1Fu);
  EXPECT_EQ(q.text(45, 20, 12), "DIS      400") << "the menu shows the window's new start";
  // Page Down goes on from the address after the repainted window.
  EXPECT_EQ(picture(next).text(1, 1, 4), "44A:") << picture(next).dump();
}

// Jump runs to the breakpoints one after another, one per step.
struct JumpCase {
  const char* count;
  uint32_t pc, d0, d2;
  int pc_row;
};
const JumpCase JumpCases[] = {
    {"1", 0x40E, 1, 0, 7},
    {"2", 0x410, 1, 0, 8},
    {"3", 0x412, 1, 1, 9},
};

class JumpTest : public DebuggerTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(JumpTest, StopsAtTheBreakpointsInTurn)
{
  const JumpCase& c = GetParam();
  start_menu();
  edit(1, 1, "40e");
  edit(1, 2, "410");
  edit(1, 3, "412");
  run(7, c.count);
  const int p = picture_before_next_key();
  press_quit();
  harness_run();

  const Picture& q = picture(p);
  EXPECT_EQ(reg(q, 17), hex8(c.pc)) << q.dump();
  EXPECT_EQ(reg(q, 1), hex8(c.d0));
  EXPECT_EQ(reg(q, 3), hex8(c.d2));
  EXPECT_EQ(reg(q, 9), hex8(c.pc == 0x40E ? 0x2000 : 0x2004)) << "MOVE.L D0,(A0)+ has run once past 0x40E";
  EXPECT_TRUE(q.has_attribute(1, c.pc_row, 42, PC_LINE));
  // A line the PC left is painted again, as a breakpoint line; the lines
  // ahead keep the colours of the paint before the breakpoints were set.
  for (int row = 7; row < c.pc_row; ++row) EXPECT_EQ(q.attribute(1, row), BREAKPOINT_LINE) << "row " << row;
  for (int row = c.pc_row + 1; row <= 9; ++row) EXPECT_EQ(q.attribute(1, row), 0x1Fu) << "row " << row;
  // The breakpoints went to the target with the registers.
  EXPECT_EQ(q.text(48, 12, 8), "0000040e");
}

INSTANTIATE_TEST_SUITE_P(Counts, JumpTest, ::testing::ValuesIn(JumpCases),
                         [](const ::testing::TestParamInfo<JumpCase>& i) { return "count_" + std::string(i.param.count); });

// A breakpoint taken from the marked line with `*` is reached.
TEST_F(DebuggerTest, JumpReachesABreakpointSetWithStar)
{
  start_menu();
  select_item(1, 1);     // BP0
  key(Key::Down, 6);     // the line of 0x40E
  key(Key::Star);
  const int set = picture_before_next_key();
  run(7, "1");
  const int p = picture_before_next_key();
  press_quit();
  harness_run();

  EXPECT_EQ(picture(set).text(48, 12, 8), "0000040e") << picture(set).dump();
  const Picture& q = picture(p);
  EXPECT_EQ(reg(q, 17), hex8(0x40E)) << q.dump();
  EXPECT_TRUE(q.has_attribute(1, 7, 42, PC_LINE));
}

// A count of 0 still hands the edited registers to the target.
TEST_F(DebuggerTest, ZeroCountWritesTheRegistersAndRunsNothing)
{
  start_menu();
  edit(4, 4, "12345678");   // D3
  run(6, "0");
  press_quit();
  harness_run();
  const std::vector<uint8_t> saved = target_bytes(REGISTER_SAVE_AREA, 68);
  EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 12, saved.begin() + 16), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 64, saved.begin() + 68), (std::vector<uint8_t>{0, 0, 4, 0}))
      << "PC has not moved";
}

// BRA.S to itself at 0x3000: a program that never comes back.
void plant_endless_loop() { plant(0x3000, {0x60, 0xFE}); }

// A jump that reaches no breakpoint: one ESC ends it. The monitor is sent
// back to its prompt at once (it stops the program), the registers are read
// back once, and the window follows the PC to where the target stopped.
TEST_F(DebuggerTest, JumpReachingNoBreakpointEndsWithEscape)
{
  plant_endless_loop();
  start_menu();
  edit(4, 17, "3000");
  run(7, "1");
  next_key_awaits(TargetState::Running);
  byte_key(ESC);             // ends the jump
  const int given_up = picture_before_next_key();
  key(Key::F1);              // the disassembly screen reads two pages
  const int shown = picture_before_next_key();
  press_quit();
  harness_run();

  const Picture& g = picture(given_up);
  EXPECT_EQ(g.text(45, 25, 12), "\x92\x86\x8e~\x82\xb5\x82\xdc\x82\xb5\x82\xbd") << g.dump();   // 中止しました
  EXPECT_EQ(g.text(57, 25, 12), std::string(12, ' ')) << "the count field is cleared";
  EXPECT_EQ(reg(g, 17), hex8(0x3000)) << "the registers were read back where the target stopped";
  EXPECT_EQ(g.text(1, 1, 5), "3000:");
  EXPECT_TRUE(g.has_attribute(1, 1, 42, PC_LINE));
  // The next command goes through at once: the target is at its prompt.
  const Picture& s = picture(shown);
  EXPECT_EQ(s.text(1, 1, 5), "3000:") << s.dump();
  EXPECT_EQ(target_bytes(0x3000, 2), (std::vector<uint8_t>{0x60, 0xFE}));
}

// go at an address: the target runs the program to its TRAP #15 and the next
// exchange waits for the prompt that follows.
TEST_F(DebuggerTest, GoRunsTheProgramAndTheNextExchangeWaitsForThePrompt)
{
  start_menu();
  select_menu_item(5);
  act();
  const int asking = picture_before_next_key();
  text("400\r");
  const int after = picture_before_next_key();
  key(Key::F1);   // once the program has stopped and its registers are read
  const int shown = picture_before_next_key();
  press_quit();
  harness_run();

  const Picture& a = picture(asking);
  EXPECT_EQ(a.text(45, 25, 10), " address  ") << a.dump();
  EXPECT_TRUE(a.has_attribute(45, 25, 10, 0x1F));
  EXPECT_TRUE(a.has_attribute(55, 25, 8, 0x8F));
  // The field is gone; what the monitor said as the program stopped is there.
  EXPECT_EQ(picture(after).text(45, 25, 24), "TRAP #15, PC 00000434   ") << picture(after).dump();
  EXPECT_EQ(reg(picture(after), 17), hex8(0x434)) << "the registers the program left";
  EXPECT_EQ(reg(picture(after), 3), hex8(0x181)) << "D2";
  EXPECT_EQ(picture(shown).text(1, 1, 4), "400:") << picture(shown).dump();
  // The program ran: its table of the squares of 1 to 10.
  const std::vector<uint8_t> table = target_bytes(0x2000, 40);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(table[4 * i + 3], (i + 1) * (i + 1)) << "square " << i + 1;
  // The command block: the address of the go; the code is the 7 of the
  // register read that followed the program's end.
  const std::vector<uint8_t> block = target_bytes(COMMAND_BLOCK_ADDRESS, 8);
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 3, block.end()), (std::vector<uint8_t>{7, 0, 0, 4, 0}));
}

// A program that a bus or address error stopped, started with go or traced
// over the faulting instruction: the bottom row shows the monitor's whole
// report, the address the fault found included, and the PC stays at the
// instruction (nothing pushed, nothing run).
struct FaultCase {
  const char* name;
  std::vector<uint8_t> code;   // at 0x3000
  const char* report;
};
const FaultCase FaultCases[] = {
    {"bus", {0x20, 0x39, 0x20, 0x00, 0x00, 0x00}, "bus error 20000000, PC 00003000"},        // MOVE.L $20000000,D0
    {"odd_jump", {0x4E, 0xF9, 0x00, 0x00, 0x30, 0x01}, "address error 00003001, PC 00003000"},  // JMP $3001
};

class FaultReportTest : public DebuggerTest, public ::testing::WithParamInterface<std::tuple<FaultCase, bool>> {};

TEST_P(FaultReportTest, BottomRowShowsTheAddressOfTheFault)
{
  const FaultCase& c = std::get<0>(GetParam());
  const bool traced = std::get<1>(GetParam());
  plant(0x3000, c.code);
  start_menu();
  if (traced) {
    edit(4, 17, "3000");
    run(6, "1");
  } else {
    select_menu_item(5);
    act();
    text("3000\r");
  }
  const int after = picture_before_next_key();
  press_quit();
  harness_run();

  const std::string report = c.report;
  const Picture& a = picture(after);
  EXPECT_EQ(a.text(45, 25, 35), report + std::string(35 - report.size(), ' ')) << a.dump();
  EXPECT_EQ(reg(a, 17), hex8(0x3000)) << "the PC of the instruction that faulted";
  EXPECT_EQ(reg(a, 16), hex8(0x80000)) << "A7: nothing stacked on the program's stack";
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultReportTest, ::testing::Combine(::testing::ValuesIn(FaultCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<FaultCase, bool>>& i) {
                           return std::string(std::get<0>(i.param).name) + (std::get<1>(i.param) ? "_traced" : "_go");
                         });

// ESC while the next command waits for a program that does not come back:
// the monitor stops it at once, the command is given up (nothing read is
// shown), and what the monitor said about the stop is on the bottom row.
TEST_F(DebuggerTest, GoToAProgramThatDoesNotComeBackIsAbandonedWithEscape)
{
  plant_endless_loop();
  start_menu();
  select_menu_item(5);
  act();
  text("3000\r");
  next_key_awaits(TargetState::Running);
  key(Key::F1);
  next_key_awaits(TargetState::Running);
  byte_key(ESC);
  const int shown = picture_before_next_key();
  key(Key::F1);
  const int again = picture_before_next_key();
  press_quit();
  harness_run();
  const Picture& s = picture(shown);
  EXPECT_EQ(s.text(1, 1, 40), std::string(40, ' ')) << "nothing read, nothing shown\n" << s.dump();
  EXPECT_EQ(s.text(45, 25, 22), "abandoned, PC 00003000") << s.dump();
  EXPECT_EQ(picture(again).text(1, 1, 4), "400:") << picture(again).dump();
  EXPECT_EQ(target_bytes(0x3000, 2), (std::vector<uint8_t>{0x60, 0xFE}));
}

// An address that is no number starts nothing.
TEST_F(DebuggerTest, GoWithoutANumberStartsNothing)
{
  start_menu();
  select_menu_item(5);
  act();
  text("zz");       // no digits: each beeps and is not taken
  byte_key(ESC);    // cancels the entry
  press_quit();
  harness_run();
  const std::vector<uint8_t> block = target_bytes(COMMAND_BLOCK_ADDRESS, 4);
  EXPECT_NE(block[3], 3) << "no go command was sent";
  EXPECT_EQ(target_bytes(0x2000, 4), (std::vector<uint8_t>{0, 0, 0, 0})) << "the program has not run";
}

}  // namespace
