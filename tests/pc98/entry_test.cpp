// dbg68n98's entries and screen as the PC/AT build's: `q` stays inside an
// entry, Backspace takes a digit back, ESC shows the old value again, a
// double-byte character is one key, and a continuation row is never the PC
// line.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "harness98.h"
#include "platform/console/scripted_console.h"
#include "src/link/protocol.h"
#include "src/state/screen_state.h"

namespace {

TEST_F(Pc98EndToEndTest, ABreakpointEntryTakesQBackspaceAndEscape) {
  answer_ready98();
  press98(Key98::Left);    // the breakpoints
  press98(Key98::Right);   // BP0
  press98(Key98::Space);
  type98("q12\b3");
  static std::string typed;
  checkpoint98([] { typed = screen_text(48, 12, 8); });
  type98("\r");
  checkpoint98([] { EXPECT_EQ(image_long(REG_BP0), 0x13u); });
  press98(Key98::Space);
  type98("7");
  press98(Key98::Escape);
  static std::string restored;
  static unsigned restored_attribute;
  checkpoint98([] {
    restored = screen_text(48, 12, 8);
    restored_attribute = cell_attribute(48, 12);
  });
  type98("\x83\x5c");      // ソ: its second byte is the code of the help key
  checkpoint98([] { EXPECT_EQ(ScreenState, CommandScreen); });
  press98(Key98::Quit);
  EXPECT_EQ(harness98_run(), 1);
  EXPECT_TRUE(script_done()) << "q ended the program inside the entry";
  EXPECT_EQ(typed, "13      ");
  EXPECT_EQ(restored, "00000013");
  EXPECT_EQ(restored_attribute, 0x02u) << "BP0's own colour";
  EXPECT_EQ(image_long(REG_BP0), 0x13u);
  EXPECT_EQ(ScreenState, CommandScreen);
}

// A function key on its MS-DOS default sends ESC and a letter; inside an
// entry the ESC cancels it and the letter goes with it, instead of reaching
// the main loop as S-V (the four screens and terminal mode) or Q (Roll Down).
TEST_F(Pc98EndToEndTest, AFunctionKeyInsideAnEntryOnlyCancelsIt) {
  static const char* const Keys[] = {"\x1BS", "\x1BT", "\x1BU", "\x1BV", "\x1BQ"};   // f.1-f.4, f.9
  answer_ready98();
  press98(Key98::Left);    // the breakpoints
  press98(Key98::Right);   // BP0
  static std::vector<std::string> shown;
  for (const char* codes : Keys) {
    press98(Key98::Space);
    type98("7");
    type98(codes);
    checkpoint98([] {
      EXPECT_EQ(ScreenState, CommandScreen);
      EXPECT_EQ(DisAddress, 0x400u);
      shown.push_back(screen_text(45, 12, 11));
    });
  }
  press98(Key98::Space);   // the key after one is a key of its own again
  type98("5\r");
  press98(Key98::Quit);
  EXPECT_EQ(harness98_run(), 1);
  EXPECT_TRUE(script_done());
  ASSERT_EQ(shown.size(), std::size(Keys));
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], "BP000000000") << Keys[i] + 1;
  EXPECT_EQ(image_long(REG_BP0), 0x5u);
  shown.clear();
}

// The same in memory set's byte entry: f.1 ends the dialog as ESC does.
TEST_F(Pc98EndToEndTest, AFunctionKeyInMemorySetOnlyEndsTheDialog) {
  answer_ready98();
  press98(Key98::Right, 3);   // memory set
  press98(Key98::Space);
  type98("1000\r");
  type98("4");
  press98(Key98::F1);
  checkpoint98([] { EXPECT_EQ(ScreenState, CommandScreen); });
  press98(Key98::Quit);
  EXPECT_EQ(harness98_run(), 1);
  EXPECT_TRUE(script_done());
  EXPECT_EQ(ScreenState, CommandScreen) << "the S of f.1 reached the command screen";
}

// The first paint leaves no cell of the command screen in the colour of the
// start-up message written before it.
TEST_F(Pc98EndToEndTest, TheFirstPaintKeepsNoCellOfTheStartUpMessage) {
  answer_ready98();
  static std::vector<std::pair<int, int>> left;
  checkpoint98([] {
    for (int row = 1; row < 25; ++row)
      for (int column = 1; column <= 80; ++column)
        if (cell_attribute(column, row) == 0x20Eu) left.emplace_back(column, row);
  });
  press98(Key98::Quit);
  EXPECT_EQ(harness98_run(), 1);
  ASSERT_TRUE(left.empty()) << left.size() << " cells, the first at " << left[0].first << "," << left[0].second;
  left.clear();
}

// 3000 NOP, 3002 NOP, 3004 FMUL.D #2.5,FP0 (six words: row 4 of a window
// from 0x3000 is its continuation row), 3010 NOP. Away from the board's
// demonstration program, which other cases of the same process use.
const std::vector<uint8_t> LongInstruction = {0x4E, 0x71, 0x4E, 0x71, 0xF2, 0x3C, 0x54, 0x23, 0x40, 0x04,
                                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4E, 0x71};

// The window painted from 0x3002 once left 0x3010 in the slot that is now
// 3004's continuation row; a trace from 3004 to 3010 marks 3010's line only.
TEST_F(Pc98EndToEndTest, AContinuationRowIsNeverThePcLine) {
  plant98(0x3000, LongInstruction);
  answer_ready98();
  press98(Key98::Right);   // DIS
  press98(Key98::Space);
  type98("3002\r");
  press98(Key98::Space);
  type98("3000\r");
  press98(Key98::Left, 4);      // the register window
  press98(Key98::Right, 16);    // PC (item 17)
  press98(Key98::Space);
  type98("3004\r");
  press98(Key98::Left, 2);      // the command menu
  press98(Key98::Right, 6);     // trace
  press98(Key98::Space);
  type98("1\r");
  press98(Key98::Quit);
  EXPECT_EQ(harness98_run(), 1);
  EXPECT_EQ(image_long(REG_PC), 0x3010u);
  EXPECT_EQ(screen_text(1, 4, 1), ">") << screen_dump();
  EXPECT_EQ(screen_text(1, 5, 5), "3010:");
  for (int column = 1; column <= 41; ++column) {
    EXPECT_EQ(cell_attribute(column, 5), 0x205u) << "column " << column << "\n" << screen_dump();
    EXPECT_NE(cell_attribute(column, 4), 0x205u) << "column " << column;
  }
}

}  // namespace
