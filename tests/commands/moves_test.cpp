// The command screen's letter keys, end to end on the board's demonstration
// program at 0x400 (split window rows 1-14):
//   400 LEA $2000,A0    404 MOVEQ #9,D1      406 MOVEQ #0,D2    408 MOVEQ #10,D0
//   40A SUB.W D1,D0     40C BSR.S 436        40E MOVE.L D0,(A0)+ 410 ADD.L D0,D2
//   412 DBF D1,408      416 FMOVE.L D2,FP0   41A FSQRT.X FP0    41E FMUL.D #2.5,FP0
//   (row 13 continues it) 42A FMOVE.L FP0,D3 ... 432 TRAP #15  436 MULU.W D0,D0
#include <cstdio>
#include <string>

#include "command_script.h"
#include "src/link/protocol.h"

namespace {

constexpr unsigned PC_LINE = 0xCF;

// The line mark on split-window row `row` (it starts on row 1).
void mark_row(int row) { key(Key::Down, row - 1); }

std::string breakpoint(const Picture& p, int slot) { return p.text(48, 12 + slot, 8); }
// The value a breakpoint row shows, as typed or as painted.
unsigned long breakpoint_value(const Picture& p, int slot) { return std::stoul(breakpoint(p, slot), nullptr, 16); }

TEST_F(DebuggerTest, BSetsABreakpointOnTheMarkedLineThatJumpReaches)
{
  start_menu();
  mark_row(6);        // 40C BSR.S
  text("b");
  const int set = picture_before_next_key();
  run(7, "1");
  const int reached = picture_before_next_key();
  text("b");          // the mark still on row 6: the breakpoint goes
  const int cleared = picture_before_next_key();
  press_quit();
  harness_run();

  const Picture& s = picture(set);
  EXPECT_EQ(breakpoint(s, 0), "0000040c") << s.dump();
  EXPECT_EQ(s.attribute(1, 6), 0x4Fu) << "the marked line's address shows the breakpoint at once";
  const Picture& r = picture(reached);
  EXPECT_EQ(reg(r, 17), hex8(0x40C)) << r.dump();
  EXPECT_TRUE(r.has_attribute(1, 6, 42, PC_LINE));
  EXPECT_EQ(breakpoint(picture(cleared), 0), "00000000") << picture(cleared).dump();
}

TEST_F(DebuggerTest, BOnAContinuationRowTakesTheInstructionItContinues)
{
  start_menu();
  mark_row(13);       // the second row of FMUL.D at 41E
  text("b");
  const int set = picture_before_next_key();
  press_quit();
  harness_run();
  EXPECT_EQ(breakpoint(picture(set), 0), "0000041e") << picture(set).dump();
}

TEST_F(DebuggerTest, BWithEverySlotTakenSaysSoAndChangesNothing)
{
  start_menu();
  const char* held[8] = {"3000", "3002", "3004", "3006", "3008", "300a", "300c", "300e"};
  for (int i = 0; i < 8; ++i) edit(1, i + 1, held[i]);
  mark_row(2);
  text("b");
  const int full = picture_before_next_key();
  press_quit();
  harness_run();

  const Picture& p = picture(full);
  EXPECT_EQ(p.text(45, 25, 22), "break point \x82\xaa\x88\xea\x94\x74\x82\xc5\x82\xb7") << p.dump();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(breakpoint_value(p, i), std::stoul(held[i], nullptr, 16)) << i;
}

// g runs to the marked line with a breakpoint of its own; the user's table
// is as it was, on the screen and in what the next jump sends.
TEST_F(DebuggerTest, GRunsToTheMarkedLineAndLeavesTheUsersBreakpoints)
{
  start_menu();
  edit(1, 2, "3000");   // BP1, never reached
  mark_row(10);         // 416 FMOVE.L D2,FP0, after the loop
  text("g");
  const int p = picture_before_next_key();
  run(6, "0");          // hands the registers and the table to the target
  press_quit();
  harness_run();

  const Picture& q = picture(p);
  EXPECT_EQ(reg(q, 17), hex8(0x416)) << q.dump();
  EXPECT_EQ(reg(q, 3), hex8(385)) << "the loop ran to its end: D2 is the sum of the squares";
  EXPECT_TRUE(q.has_attribute(1, 10, 42, PC_LINE));
  EXPECT_EQ(breakpoint(q, 0), "00000000");
  EXPECT_EQ(breakpoint(q, 1), "00003000");
  const std::vector<uint8_t> table = target_bytes(REGISTER_SAVE_AREA + REG_BP0, 8);
  EXPECT_EQ(table, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0x30, 0})) << "the extra breakpoint was not sent again";
}

// n over the BSR runs the subroutine and stops after the call; elsewhere it
// traces one instruction.
struct StepOverCase {
  const char* name;
  const char* pc;
  uint32_t pc_after, d0_after;
};
const StepOverCase StepOverCases[] = {
    {"OverTheCall", "40c", 0x40E, 25},   // MULU.W D0,D0 ran: 5 squared
    {"PlainTrace", "408", 0x40A, 10},    // MOVEQ #10,D0
};

class StepOverTest : public DebuggerTest, public ::testing::WithParamInterface<StepOverCase> {};

TEST_P(StepOverTest, LandsOnTheNextInstruction)
{
  const StepOverCase& c = GetParam();
  start_menu();
  edit(4, 1, "5");      // D0
  edit(4, 17, c.pc);
  text("n");
  const int p = picture_before_next_key();
  press_quit();
  harness_run();

  const Picture& q = picture(p);
  EXPECT_EQ(reg(q, 17), hex8(c.pc_after)) << q.dump();
  EXPECT_EQ(reg(q, 1), hex8(c.d0_after));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(breakpoint(q, i), "00000000") << i;
}

INSTANTIATE_TEST_SUITE_P(Moves, StepOverTest, ::testing::ValuesIn(StepOverCases),
                         [](const ::testing::TestParamInfo<StepOverCase>& i) { return i.param.name; });

// r reads the registers the program left, without writing the host's copy
// over them first.
TEST_F(DebuggerTest, RReadsBackWhatTheProgramLeft)
{
  start_menu();
  select_menu_item(5);
  act();
  text("400\r");        // go: the program runs to its TRAP #15
  const int stopped = picture_before_next_key();
  text("r");
  const int p = picture_before_next_key();
  press_quit();
  harness_run();

  // Once the program has stopped its registers are read back by themselves.
  const Picture& g = picture(stopped);
  EXPECT_EQ(reg(g, 3), hex8(385)) << g.dump();
  EXPECT_EQ(g.attribute(73, 3), 0x8Eu) << "a value the read-back changed";
  const Picture& q = picture(p);
  EXPECT_EQ(reg(q, 3), hex8(385)) << q.dump();
  EXPECT_EQ(reg(q, 4), hex8(49)) << "D3: the rounded sqrt(385) * 2.5";
}

// The monitor's report of how a program ended stays on the bottom row only
// until the next command that reads the registers: each of these clears the
// whole of it, however long the report was, and on a tall screen too, where
// the bottom row is not the row of the count field.
struct AfterStopCase {
  const char* name;
  int rows;
  void (*command)();
};
const AfterStopCase AfterStopCases[] = {
    {"ReadBack", 25, [] { text("r"); }},
    {"StepOver", 25, [] { text("n"); }},
    {"Trace", 25, [] { run(6, "0"); }},
    {"TraceOnATallScreen", 40, [] { run(6, "0"); }},
};

class AfterStopTest : public ::testing::TestWithParam<AfterStopCase> {
 protected:
  void SetUp() override { harness_start(80, GetParam().rows); }
  void TearDown() override { harness_stop(); }
};

TEST_P(AfterStopTest, ClearsTheReportOfTheStop)
{
  const int bottom = GetParam().rows;
  // FMOVE.L #$400,FPCR; FMOVE.L #1,FP0; FDIV.L #0,FP0; FNOP: the enabled
  // division by zero is taken at the FNOP, a report as long as the longest
  // but one, and the step after it goes through without a report of its own.
  plant(0x3000, {0xF2, 0x3C, 0x90, 0x00, 0x00, 0x00, 0x04, 0x00, 0xF2, 0x3C, 0x40, 0x00, 0x00, 0x00,
                 0x00, 0x01, 0xF2, 0x3C, 0x40, 0x20, 0x00, 0x00, 0x00, 0x00, 0xF2, 0x80, 0x00, 0x00});
  start_menu();
  select_menu_item(5);
  act();
  text("3000\r");
  const int stopped = picture_before_next_key();
  GetParam().command();
  const int after = picture_before_next_key();
  press_quit();
  harness_run();

  const Picture& s = picture(stopped);
  EXPECT_EQ(s.text(45, bottom, 35), "exception vector 50, PC 00003018   ") << s.dump();
  const Picture& a = picture(after);
  EXPECT_EQ(a.text(45, bottom, 35), std::string(35, ' ')) << a.dump();
}

INSTANTIATE_TEST_SUITE_P(Moves, AfterStopTest, ::testing::ValuesIn(AfterStopCases),
                         [](const ::testing::TestParamInfo<AfterStopCase>& i) { return i.param.name; });

// After a step the values it changed stand out until the next one; the SR
// flag rows mark the bits.
TEST_F(DebuggerTest, ValuesTheLastStepChangedStandOut)
{
  start_menu();
  run(6, "3");          // the third step: MOVEQ #0,D2 sets Z
  const int p = picture_before_next_key();
  run(6, "1");          // MOVEQ #10,D0
  const int next = picture_before_next_key();
  press_quit();
  harness_run();

  const Picture& q = picture(p);
  EXPECT_EQ(q.attribute(73, 17), 0x8Eu) << "PC " << q.dump();
  EXPECT_EQ(q.attribute(73, 3), 0x8Fu) << "D2 was 0 before and after";
  EXPECT_EQ(q.attribute(73, 9), 0x8Fu) << "A0 changed two steps ago";
  EXPECT_EQ(q.attribute(75, 22), 0x5Eu) << "Z";
  EXPECT_EQ(q.attribute(74, 22), 0x5Fu) << "N";
  const Picture& n = picture(next);
  EXPECT_EQ(n.attribute(73, 1), 0x8Eu) << "D0 " << n.dump();
  EXPECT_EQ(n.attribute(75, 22), 0x5Eu) << "Z cleared";
}

// A value typed over one the last step changed is no longer marked as
// changed, and an SR typed in shows its bits in the flag rows at once.
TEST_F(DebuggerTest, ATypedValueDropsTheStepsMarks)
{
  start_menu();
  run(6, "3");          // the third step: MOVEQ #0,D2 sets Z
  edit(4, 18, "0010");  // SR: X alone
  const int typed = picture_before_next_key();
  key(Key::F3);         // the whole screen painted again
  const int repainted = picture_before_next_key();
  press_quit();
  harness_run();

  const Picture& t = picture(typed);
  EXPECT_EQ(t.text(70, 20, 8), "00000000") << t.dump();
  EXPECT_EQ(t.text(70, 22, 8), "00010000");
  EXPECT_EQ(t.attribute(75, 22), 0x5Fu) << "Z is the typed bit, not the step's";
  const Picture& r = picture(repainted);
  EXPECT_EQ(r.text(73, 18, 8), "    0010") << r.dump();
  EXPECT_TRUE(r.has_attribute(73, 18, 8, 0x87)) << "SR in its own colour, not the changed one";
}

TEST_F(DebuggerTest, FShowsTheFloatingPointRegistersAsDecimals)
{
  start_menu();
  mark_row(12);         // 41E FMUL.D, after the FSQRT
  text("g");
  text("f");
  const int decimal = picture_before_next_key();
  text("f");
  const int hex = picture_before_next_key();
  press_quit();
  harness_run();

  const Picture& d = picture(decimal);
  EXPECT_EQ(d.text(47, 1, 11), " 19.6214168") << d.dump();   // FP0 = sqrt(385)
  EXPECT_EQ(d.text(47, 2, 4), " 0.0") << "FP1";
  EXPECT_EQ(picture(hex).text(47, 1, 8), "40030000") << picture(hex).dump();
}

// With decimals shown, a value is still typed in hex: its hex form stands in
// the row while the fields are typed, and the decimal form comes back once
// the value is stored or the entry is cancelled.
struct DecimalEditCase {
  const char* name;
  int item, row, column, width;   // FPU group item, where its value stands
  const char* set;                // typed in the hex view first
  const char* typing;             // the row while the first field is empty
  const char* decimal;            // the value set, as the decimal view shows it
  const char* retyped;            // typed in the decimal view
  const char* redecimal;
};
const DecimalEditCase DecimalEditCases[] = {
    {"Extended", 1, 1, 47, 24, "40000000\r80000000\r0\r", "        8000000000000000",
     " 2.000000000000000      ", "40010000\rc0000000\r0\r", " 6.000000000000000      "},
    {"Fpsr", 10, 10, 51, 18, "00000200\r", "                  ", "INEX2             ", "00000c00\r",
     "UNFL DZ           "},
};

class DecimalEditTest : public DebuggerTest, public ::testing::WithParamInterface<DecimalEditCase> {};

TEST_P(DecimalEditTest, TypesInHexAndShowsDecimalsAgain)
{
  const DecimalEditCase& c = GetParam();
  start_menu();
  select_item(3, c.item);
  act();
  text(c.set);
  text("f");
  act();
  const int typing = picture_before_next_key();
  byte_key(27);          // Esc: nothing stored
  const int cancelled = picture_before_next_key();
  act();
  text(c.retyped);
  const int stored = picture_before_next_key();
  press_quit();
  harness_run();

  const Picture& t = picture(typing);
  EXPECT_EQ(t.text(c.column, c.row, c.width), c.typing) << t.dump();
  const Picture& e = picture(cancelled);
  EXPECT_EQ(e.text(c.column, c.row, c.width), c.decimal) << e.dump();
  const Picture& s = picture(stored);
  EXPECT_EQ(s.text(c.column, c.row, c.width), c.redecimal) << s.dump();
}

INSTANTIATE_TEST_SUITE_P(Moves, DecimalEditTest, ::testing::ValuesIn(DecimalEditCases),
                         [](const ::testing::TestParamInfo<DecimalEditCase>& i) { return i.param.name; });

// p shows the code at PC, and Page Up comes back.
TEST_F(DebuggerTest, PShowsTheCodeAtPcAndPageUpReturns)
{
  start_menu();
  select_menu_item(1);
  act();
  text("500\r");        // DIS 500
  text("p");
  const int at_pc = picture_before_next_key();
  key(Key::PageUp);
  const int back = picture_before_next_key();
  press_quit();
  harness_run();

  EXPECT_EQ(picture(at_pc).text(1, 1, 4), "400:") << picture(at_pc).dump();
  EXPECT_EQ(picture(back).text(1, 1, 4), "500:") << picture(back).dump();
}

}  // namespace
