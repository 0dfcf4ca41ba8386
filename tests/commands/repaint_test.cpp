// The command screen shows what is there: code changed by memory set or
// fill is read again, the windows a dialog covered come back whole, and the
// PC line and `*` go by instructions, never by a continuation row. On the
// board's demonstration program at 0x400 (see run_test.cpp); 41E is
// FMUL.D #2.5,FP0, six words, so row 13 is its continuation row.
#include "command_script.h"
#include "platform/console/scripted_console.h"
#include "src/link/protocol.h"

namespace {

constexpr int ESC = 27;
constexpr unsigned PC_LINE = 0xCF;

// Changes at 0x404, the second line, and what that line shows afterwards.
struct ChangeCase {
  const char* name;
  int rows;
  int item;             // 3 memory set, 4 fill memory
  const char* keys;     // what is typed into the dialog
  const char* shown;    // the line's text from column 10
};
const ChangeCase ChangeCases[] = {
    {"memory_set", 25, 3, "404\r4e71\x1b", "NOP"},
    {"memory_set_tall", 40, 3, "404\r4e71\x1b", "NOP"},
    {"fill", 25, 4, "404\r405\r70\r", "MOVEQ.L   #$70,D0"},
    {"fill_tall", 40, 4, "404\r405\r70\r", "MOVEQ.L   #$70,D0"},
};

class ChangeTest : public ::testing::TestWithParam<ChangeCase> {
 protected:
  void SetUp() override { harness_start(80, GetParam().rows); }
  void TearDown() override { harness_stop(); }
};

TEST_P(ChangeTest, TheSplitWindowShowsTheNewCode)
{
  const ChangeCase& c = GetParam();
  start_menu();
  const int before = picture_before_next_key();
  select_menu_item(c.item);
  act();
  text(c.keys);
  const int after = picture_before_next_key();
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(picture(before).text(10, 2, 14), "MOVEQ.L   #$9,") << picture(before).dump();
  const Picture& a = picture(after);
  EXPECT_EQ(a.text(10, 2, int(std::string(c.shown).size())), c.shown) << a.dump();
  EXPECT_EQ(a.text(1, 1, 4), "400:") << "the window still starts where it did";
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangeTest, ::testing::ValuesIn(ChangeCases),
                         [](const ::testing::TestParamInfo<ChangeCase>& i) { return std::string(i.param.name); });

// On 25 rows the memory-set dialog covers columns 45-70 of rows 1-24,
// column 70 included, where the SR flag rows begin.
TEST_F(DebuggerTest, TheRegisterWindowIsWholeAfterMemorySet)
{
  start_menu();
  key(Key::F3);   // the band behind the right-hand windows too
  const int before = picture_before_next_key();
  select_menu_item(3);
  act();
  text("3000\r5");
  byte_key(ESC);
  const int after = picture_before_next_key();
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  const Picture& b = picture(before);
  const Picture& a = picture(after);
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(a.text(45, row, 36), b.text(45, row, 36)) << "row " << row << "\n" << a.dump();
    for (int column = 45; column <= 80; ++column)
      EXPECT_EQ(a.attribute(column, row), b.attribute(column, row)) << column << ", " << row;
  }
  EXPECT_EQ(a.text(70, 19, 11), "TtSM.210   ");
  EXPECT_EQ(a.text(70, 20, 11), "00100111   ");
}

// The window painted from 0x404 once left 0x42A in the slot that is now
// 41E's continuation row; a trace from 41E to 42A marks 42A's own line only,
// and 400, the PC line before PC was typed over, goes back to its colours.
TEST_F(DebuggerTest, AContinuationRowIsNeverThePcLine)
{
  start_menu();
  select_menu_item(1);
  act();
  text("404\r");
  act();
  text("400\r");
  select_item(4, 17);
  act();
  text("41e\r");
  select_menu_item(6);
  act();
  text("1\r");
  const int p = picture_before_next_key();
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  const Picture& q = picture(p);
  EXPECT_EQ(q.text(73, 17, 8), "0000042a") << q.dump();
  EXPECT_EQ(q.text(1, 13, 1), ">");
  EXPECT_EQ(q.text(1, 14, 4), "42A:");
  EXPECT_TRUE(q.has_attribute(1, 14, 42, PC_LINE)) << q.dump();
  EXPECT_TRUE(q.has_attribute(2, 13, 40, 0x8F)) << "the continuation row keeps its plain colours";
  for (int row = 1; row <= 23; ++row) {
    if (row == 14) continue;
    EXPECT_NE(q.attribute(2, row), PC_LINE) << "row " << row << ": the PC of before the edit included";
  }
}

// `*` on a continuation row takes the instruction the row continues.
TEST_F(DebuggerTest, StarOnAContinuationRowTakesItsInstruction)
{
  start_menu();
  select_item(1, 1);   // BP0
  key(Key::Down, 12);  // row 13, 41E's continuation row
  key(Key::Star);
  const int p = picture_before_next_key();
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(picture(p).text(48, 12, 8), "0000041e") << picture(p).dump();
  EXPECT_EQ(image_long(REG_BP0), 0x41Eu);
}

}  // namespace
