// dbg68n98's entries and screen as the PC/AT build's: `q` stays inside an
// entry, Backspace takes a digit back, ESC shows the old value again, a
// double-byte character is one key, and a continuation row is never the PC
// line.
#include <gtest/gtest.h>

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

// 400 NOP, 402 NOP, 404 FMUL.D #2.5,FP0 (six words: row 4 of a window from
// 0x400 is its continuation row), 410 NOP.
const std::vector<uint8_t> LongInstruction = {0x4E, 0x71, 0x4E, 0x71, 0xF2, 0x3C, 0x54, 0x23, 0x40, 0x04,
                                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4E, 0x71};

// The window painted from 0x402 once left 0x410 in the slot that is now
// 404's continuation row; a trace from 404 to 410 marks 410's line only.
TEST_F(Pc98EndToEndTest, AContinuationRowIsNeverThePcLine) {
  plant98(0x400, LongInstruction);
  answer_ready98();
  press98(Key98::Right);   // DIS
  press98(Key98::Space);
  type98("402\r");
  press98(Key98::Space);
  type98("400\r");
  press98(Key98::Left, 4);      // the register window
  press98(Key98::Right, 16);    // PC (item 17)
  press98(Key98::Space);
  type98("404\r");
  press98(Key98::Left, 2);      // the command menu
  press98(Key98::Right, 6);     // trace
  press98(Key98::Space);
  type98("1\r");
  press98(Key98::Quit);
  EXPECT_EQ(harness98_run(), 1);
  EXPECT_EQ(image_long(REG_PC), 0x410u);
  EXPECT_EQ(screen_text(1, 4, 1), ">") << screen_dump();
  EXPECT_EQ(screen_text(1, 5, 4), "410:");
  for (int column = 1; column <= 41; ++column) {
    EXPECT_EQ(cell_attribute(column, 5), 0x205u) << "column " << column << "\n" << screen_dump();
    EXPECT_NE(cell_attribute(column, 4), 0x205u) << "column " << column;
  }
}

}  // namespace
