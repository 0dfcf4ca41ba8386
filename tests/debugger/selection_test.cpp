// The two-level selection of the command screen: Left through the window
// groups with their bars, Right through the items, space to edit a register
// or run a menu entry, `*` to take the marked line's address.
#include <gtest/gtest.h>

#include "platform/console/scripted_console.h"
#include "program.h"
#include "src/state/screen_state.h"
#include "support/harness.h"

namespace {

using SelectionTest = DebuggerTest;

// One bar cell per listed row, at the column.
bool bar_is(int column, int first, int last, unsigned attribute)
{
  for (int row = first; row <= last; ++row)
    if (attr_at(column, row) != attribute || text_at(column, row, 1) != " ") return false;
  return true;
}

TEST_F(SelectionTest, LeftMovesTheBarThroughTheGroups)
{
  struct Bar {
    int column, first, last;
  };
  static constexpr Bar Bars[6] = {
      {44, 20, 24}, {44, 12, 19}, {57, 12, 19}, {44, 1, 11}, {70, 1, 18}, {43, 1, 24},
  };
  start_with_program();
  for (int step = 1; step <= 7; ++step) {
    press(Key::Left);
    checkpoint([step] {
      int group = step % 6;
      EXPECT_EQ(SelectionGroup, group);
      const Bar& drawn = Bars[group];
      const Bar& erased = Bars[(group + 5) % 6];
      EXPECT_TRUE(bar_is(drawn.column, drawn.first, drawn.last, 0xE0)) << "group " << group << "\n" << screen();
      if (group != 5) {   // the FPU window is repainted over the register group's bar
        EXPECT_TRUE(bar_is(erased.column, erased.first, erased.last, 0x80)) << "group " << group;
      }
    });
  }
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  // Group 1 again: the menu's bar was erased with 0x80.
  EXPECT_TRUE(bar_is(44, 20, 24, 0x80));
}

TEST_F(SelectionTest, LeavingTheRegisterGroupRepaintsTheFpuValuesUnderTheBar)
{
  start_with_program();
  press(Key::Left, 5);   // group 5: the bar of group 4 at column 70 is erased
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(text_at(47, 1, 24), image_hex(REG_FP0, 12));
  EXPECT_EQ(attr_at(70, 1), 0x8Fu);
  EXPECT_EQ(attr_at(70, 19), 0x4Fu) << "flag rows below the bar untouched";
  EXPECT_TRUE(bar_is(43, 1, 24, 0xE0));
}

TEST_F(SelectionTest, RightStepsThroughTheMenuAndWraps)
{
  struct Label {
    int column, row;
    const char* text;
    unsigned normal;
  };
  static constexpr Label Menu[9] = {
      {45, 20, "DIS ", 0x3F}, {45, 21, "DUMP", 0xB0}, {45, 22, "memory set  ", 0x3F},
      {45, 23, "fill memory ", 0xB0}, {45, 24, "go  program ", 0x3F}, {57, 20, "trace       ", 0xB0},
      {57, 21, "jump        ", 0x3F}, {57, 22, "s file load ", 0xB0}, {57, 23, "h file load ", 0x3F},
  };
  start_with_program();
  for (int press_number = 1; press_number <= 10; ++press_number) {
    press(Key::Right);
    checkpoint([press_number] {
      int item = (press_number - 1) % 9;
      const Label& on = Menu[item];
      const Label& before = Menu[(item + 8) % 9];
      EXPECT_EQ(text_at(on.column, on.row, int(std::string(on.text).size())), on.text);
      EXPECT_EQ(attr_at(on.column, on.row), 0x6Eu) << on.text;
      EXPECT_EQ(attr_at(before.column, before.row), before.normal) << before.text;
      EXPECT_EQ(SelectedItem, item + 1);
    });
  }
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(attr_at(57, 24), 0xB0u) << "Exit is never highlighted";
}

TEST_F(SelectionTest, TheItemNumberCarriesOverToTheNextGroup)
{
  start_with_program();
  press(Key::Right, 3);   // memory set
  press(Key::Left);       // breakpoints: no label highlighted, item 3 = BP2
  checkpoint([] {
    for (int row = 12; row <= 19; ++row) EXPECT_EQ(attr_at(45, row), 0x2Fu) << row;
    EXPECT_EQ(attr_at(45, 22), 0x3Fu) << "the menu was repainted without its highlight";
  });
  press(Key::Space);
  type_text("abc\r");
  checkpoint([] { EXPECT_EQ(image_long(REG_BP0 + 8), 0xABCu); });
  press(Key::Right);      // BP3 next
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(attr_at(45, 15), 0x6Eu);
  EXPECT_EQ(text_at(45, 15, 3), "BP3");
  EXPECT_EQ(attr_at(45, 14), 0x2Fu);
}

TEST_F(SelectionTest, RightInTheDisassemblyGroupOnlyCounts)
{
  start_with_program();
  press(Key::Left, 5);
  press(Key::Right, 3);
  checkpoint([] { EXPECT_EQ(SelectedItem, 3); });
  press(Key::Left);       // group 0 with item 3
  press(Key::Right);      // 3 is below 9: highlights item index 3, fill memory
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(SelectedItem, 4);
  EXPECT_EQ(attr_at(45, 23), 0x6Eu);
  EXPECT_EQ(attr_at(45, 22), 0x3Fu);
}

// Select group g (Left g times from the menu) and item i (Right i times).
void select(int group, int item)
{
  press(Key::Left, group);
  press(Key::Right, item);
}

// The field takes eight digits; a ninth beeps and is not taken, and the
// value is stored on Enter.
TEST_F(SelectionTest, EditingDataRegisterZeroStopsAtTheEighthDigit)
{
  start_with_program();
  select(4, 1);
  press(Key::Space);
  type_text("123456789");
  checkpoint([] { EXPECT_EQ(image_long(REG_D0), 0u) << "nothing is stored before Enter"; });
  type_text("\r");
  press(Key::Down);   // handled by the main loop: the mark moves
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(beep_count(), 1);
  EXPECT_EQ(image_long(REG_D0), 0x12345678u);
  EXPECT_EQ(text_at(73, 1, 8), "12345678");
  EXPECT_EQ(attr_at(73, 1), 0x6Eu);
  EXPECT_EQ(LineMark, 1);
}

TEST_F(SelectionTest, EditingTheStatusRegisterClearsTheTwoBytesAfterIt)
{
  start_with_program();
  select(4, 18);
  press(Key::Space);
  type_text("1234\r");
  press(Key::F3);   // full repaint: the flag rows follow the new value
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(RegisterImage[68], 0x12);
  EXPECT_EQ(RegisterImage[69], 0x34);
  EXPECT_EQ(RegisterImage[70], 0x00);
  EXPECT_EQ(RegisterImage[71], 0x00);
  EXPECT_EQ(text_at(73, 18, 8), "    1234");
  EXPECT_EQ(text_at(70, 20, 8), "00010010");
  EXPECT_EQ(text_at(70, 22, 8), "00110100");
}

TEST_F(SelectionTest, StatusRegisterFlagRows)
{
  plant(0x400, test_program());
  plant_registers([] { set_image_long(REG_SR, 0x27040000u); });
  answer_ready();
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(text_at(73, 18, 8), "    2704");
  EXPECT_EQ(text_at(70, 20, 11), "00100111   ");
  EXPECT_EQ(text_at(70, 22, 11), "00000100   ");
}

TEST_F(SelectionTest, EditingFloatingPointSevenTakesThreeWords)
{
  start_with_program();
  select(3, 8);
  press(Key::Space);
  type_text("11112222\r");
  checkpoint([] {
    EXPECT_EQ(text_at(47, 8, 8), "11112222");
    EXPECT_EQ(attr_at(47, 8), 0x1Fu);
  });
  type_text("33334444\r");
  checkpoint([] { EXPECT_EQ(attr_at(55, 8), 0x3Fu); });
  type_text("5555\r");
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(image_hex(REG_FP0 + 7 * 12, 12), "111122223333444400005555");
  EXPECT_EQ(attr_at(63, 8), 0x0Fu);
}

TEST_F(SelectionTest, EditingFpcr)
{
  start_with_program();
  select(3, 9);
  press(Key::Space);
  type_text("10\r");
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(image_hex(REG_FPCR, 4), "00000010");
  EXPECT_EQ(text_at(51, 9, 8), "10      ");
}

TEST_F(SelectionTest, ABreakpointEntryWithoutANumberChangesNothing)
{
  start_with_program();
  select(1, 1);
  press(Key::Space);
  type_text("x");   // not a digit: a beep, and the entry goes on
  type_text("\r");  // Enter on the empty entry cancels it
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(image_long(REG_BP0), 0u);
  EXPECT_EQ(beep_count(), 1);
}

TEST_F(SelectionTest, StarPutsTheMarkedAddressIntoThePc)
{
  start_with_program();
  press(Key::Down, 2);    // line 2: 0x404
  select(4, 16);          // A7: nothing
  press(Key::Star);
  checkpoint([] { EXPECT_EQ(image_long(REG_PC), QUIET_PC); });
  press(Key::Right);      // PC
  press(Key::Star);
  checkpoint([] {
    EXPECT_EQ(image_long(REG_PC), 0x404u);
    EXPECT_EQ(text_at(73, 17, 8), "00000404");
    EXPECT_EQ(attr_at(73, 17), 0xF0u);
    EXPECT_EQ(attr_at(73, 16), 0x87u) << "the rest of the window as it was";
  });
  press(Key::F3);         // the window now shows the program-counter line
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(attr_at(1, ROW_MOVE_ABS), 0xCFu);
  EXPECT_EQ(attr_at(10, ROW_MOVE_ABS), 0xCFu);
  EXPECT_EQ(attr_at(20, ROW_MOVE_ABS), 0xC0u);
  EXPECT_EQ(attr_at(40, ROW_MOVE_ABS), 0xCFu);
  EXPECT_EQ(attr_at(1, ROW_MOVE_ABS_MORE), 0x8Fu) << "a continuation row is never coloured";
}

TEST_F(SelectionTest, StarPutsTheMarkedAddressIntoABreakpoint)
{
  start_with_program();
  press(Key::Down);       // line 1: the BSR at 0x402
  select(1, 2);           // BP1
  press(Key::Star);
  checkpoint([] {
    EXPECT_EQ(image_long(REG_BP0 + 4), 0x402u);
    EXPECT_EQ(text_at(48, 13, 8), "00000402");
    EXPECT_EQ(attr_at(48, 13), 0x8Bu);
  });
  press(Key::Down, 4);    // line 5: the JSR
  press(Key::Right);      // BP2
  press(Key::Star);
  press(Key::F3);
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(image_long(REG_BP0 + 8), 0x412u);
  EXPECT_EQ(attr_at(1, ROW_BSR), 0x4Fu);
  EXPECT_EQ(attr_at(10, ROW_BSR), 0x4Bu);
  EXPECT_EQ(attr_at(30, ROW_BSR), 0x4Fu);
  EXPECT_EQ(attr_at(10, ROW_JSR), 0x4Bu);
  EXPECT_EQ(attr_at(20, ROW_JSR), 0x40u);
  EXPECT_EQ(attr_at(1, ROW_MOVEQ), 0x1Fu);
}

TEST_F(SelectionTest, BreakpointAndPcOnOneLineShowThePcColours)
{
  plant(0x400, test_program());
  plant_registers([] {
    set_image_long(REG_PC, 0x40E);
    set_image_long(REG_BP0 + 12, 0x40E);
    set_image_long(REG_BP0 + 16, 0x42A);
  });
  answer_ready();
  press(Key::Down, 4);   // the marked line keeps the PC colour in its address
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(attr_at(1, ROW_FMOVE), 0xCFu);
  EXPECT_EQ(attr_at(10, ROW_FMOVE), 0x9Fu);
  EXPECT_EQ(attr_at(10, ROW_RTS), 0x4Cu);
}

}  // namespace
