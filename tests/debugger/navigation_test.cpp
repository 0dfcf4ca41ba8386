// Walking through target memory: the page keys with the page history on the
// disassembly and command screens, the dump page steps, the line mark, and
// the DIS and DUMP address entries.
#include <gtest/gtest.h>

#include "platform/console/scripted_console.h"
#include "program.h"
#include "src/state/screen_state.h"
#include "support/harness.h"

namespace {

using NavigationTest = DebuggerTest;

// With zero bytes everywhere every line is ORI.B #0,D0 of 4 bytes, so a page
// of the command screen's 23 lines is 0x5C bytes long.
constexpr uint32_t PAGE = 23 * 4;

void start_on_zero_memory(int pages)
{
  plant(0x400, std::vector<uint8_t>(256 * pages, 0));
  plant_quiet_registers();
  answer_ready();
}

TEST_F(NavigationTest, PageUpRightAfterStartShowsTheFirstPageAgain)
{
  start_on_zero_memory(2);
  press(Key::PageUp);
  checkpoint([] {
    EXPECT_EQ(DisAddress, 0x400u);
    EXPECT_EQ(HistoryTop, 0);
  });
  press(Key::PageUp);
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(DisAddress, 0x400u);
  EXPECT_EQ(HistoryTop, 0);
  EXPECT_EQ(text_at(1, 1, 4), "400:");
}

TEST_F(NavigationTest, PageDownAndUpWalkThroughTheHistory)
{
  start_on_zero_memory(3);
  press(Key::PageDown, 2);
  checkpoint([] {
    EXPECT_EQ(DisAddress, 0x400u + 2 * PAGE);
    EXPECT_EQ(HistoryTop, 3);
    EXPECT_EQ(text_at(1, 1, 4), "4B8:");
    EXPECT_EQ(text_at(49, 20, 8), "     4b8") << "the menu shows the new address";
  });
  press(Key::PageUp);
  checkpoint([] { EXPECT_EQ(DisAddress, 0x400u + PAGE); });
  press(Key::PageUp);
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(DisAddress, 0x400u);
  EXPECT_EQ(HistoryTop, 1);
}

TEST_F(NavigationTest, TheHistoryWrapsFromNinetyFiveToFifty)
{
  start_on_zero_memory(38);
  press(Key::PageDown, 95);
  checkpoint([] {
    EXPECT_EQ(HistoryTop, 50);
    EXPECT_EQ(PageHistory[2], 0x400u);   // the page left by the first press
    EXPECT_EQ(PageHistory[96], 0x400u + 94 * PAGE);
    EXPECT_EQ(DisAddress, 0x400u + 95 * PAGE);
  });
  press(Key::PageDown);
  checkpoint([] {
    EXPECT_EQ(HistoryTop, 51);
    EXPECT_EQ(PageHistory[51], 0x400u + 95 * PAGE);
  });
  press(Key::PageUp);
  checkpoint([] {
    EXPECT_EQ(DisAddress, 0x400u + 95 * PAGE);   // slot 51
    EXPECT_EQ(HistoryTop, 50);
  });
  press(Key::PageUp);
  checkpoint([] { EXPECT_EQ(DisAddress, 0x400u + 48 * PAGE); });   // slot 50, from the first round
  press(Key::PageUp, 49);
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(DisAddress, 0x400u);   // slot 1
  EXPECT_EQ(HistoryTop, 0);
}

TEST_F(NavigationTest, PageKeysOnTheCommandScreenLeaveTheRegisterWindows)
{
  start_with_program();
  press(Key::Down);
  press(Key::Left, 4);          // the register group
  press(Key::Right, 17);        // PC
  press(Key::Star);             // PC := 0x402, written black on white
  press(Key::PageDown);
  checkpoint([] {
    EXPECT_EQ(attr_at(73, 17), 0xF0u) << "not repainted by Page Down";
    EXPECT_EQ(text_at(73, 17, 8), "00000402");
  });
  press(Key::F3);
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(attr_at(73, 17), 0x8Fu);
  EXPECT_EQ(text_at(73, 17, 8), "00000402");
}

TEST_F(NavigationTest, PageKeysOnTheDisassemblyScreen)
{
  start_with_program();
  press(Key::F1);
  press(Key::PageDown);
  checkpoint([] {
    // The full window reports its own end: the same 23 lines as the split one.
    EXPECT_EQ(text_at(1, 1, 4), "456:");
    EXPECT_EQ(ScreenState, DisassemblyScreen);
  });
  press(Key::PageUp);
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(text_at(1, 1, 4), "400:");
  EXPECT_EQ(text_at(10, 1, 4), "7001");
}

struct DumpStep {
  int rows;
  const char* start;   // typed into the DUMP entry
  Key key;
  uint32_t expected;
};

void PrintTo(const DumpStep& step, std::ostream* os)
{
  *os << step.rows << " rows, from " << step.start << (step.key == Key::PageUp ? " up" : " down");
}

class DumpPageTest : public ::testing::TestWithParam<DumpStep> {
 protected:
  void SetUp() override { harness_start(80, GetParam().rows); }
  void TearDown() override { harness_stop(); }
};

TEST_P(DumpPageTest, StepsByTheBlocksShown)
{
  const DumpStep& step = GetParam();
  answer_ready();
  press(Key::Right, 2);   // DUMP
  press(Key::Space);
  type_text(step.start);
  press(Key::Enter);
  press(step.key);
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(DumpAddress, step.expected);
  char label[16];
  std::snprintf(label, sizeof label, "%-8lx  ", static_cast<unsigned long>(step.expected));
  EXPECT_EQ(text_at(1, 2, 10), label) << screen();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, DumpPageTest,
    ::testing::Values(DumpStep{25, "480", Key::PageUp, 0x380}, DumpStep{25, "ff", Key::PageUp, 0xff},
                      DumpStep{25, "100", Key::PageUp, 0}, DumpStep{25, "480", Key::PageDown, 0x580},
                      DumpStep{25, "ffffff80", Key::PageDown, 0x80}, DumpStep{50, "480", Key::PageUp, 0x280},
                      DumpStep{50, "1ff", Key::PageUp, 0x1ff}, DumpStep{50, "480", Key::PageDown, 0x680}),
    [](const ::testing::TestParamInfo<DumpStep>& step) {
      return std::to_string(step.param.rows) + "rows_" + step.param.start +
             (step.param.key == Key::PageUp ? "_up" : "_down");
    });

TEST_F(NavigationTest, DumpBlockNearTheTopOfTheAddressRangeWraps)
{
  answer_ready();
  press(Key::Right, 2);
  press(Key::Space);
  type_text("ffffff80\r");
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(ScreenState, DumpScreen);
  EXPECT_EQ(text_at(1, 2, 10), "ffffff80  ");
  EXPECT_EQ(text_at(1, 9, 10), "fffffff0  ");
  EXPECT_EQ(text_at(1, 10, 10), "0         ");
}

TEST_F(NavigationTest, LineMarkMovesAndWraps)
{
  start_with_program();
  press(Key::Down);
  checkpoint([] {
    EXPECT_EQ(LineMark, 1);
    EXPECT_TRUE(range_has_attr(1, 2, 42, 0x9F)) << "line 1 marked";
    EXPECT_EQ(text_at(10, 2, 3), "BSR");
    EXPECT_EQ(attr_at(1, 1), 0x1Fu) << "line 0 back to normal";
  });
  press(Key::Up, 2);
  checkpoint([] {
    EXPECT_EQ(LineMark, 22);   // from line 0 to the last line
    EXPECT_TRUE(range_has_attr(1, 23, 42, 0x9F));
    EXPECT_EQ(attr_at(1, 2), 0x1Fu);
  });
  press(Key::Down);
  checkpoint([] {
    EXPECT_EQ(LineMark, 0);   // and from the last line to line 0
    EXPECT_EQ(attr_at(1, 1), 0x9Fu);
    EXPECT_EQ(attr_at(10, 23), 0x8Fu);
  });
  press(Key::Down, 3);   // a continuation row: 9F throughout, its '>' too
  checkpoint([] {
    EXPECT_EQ(text_at(1, ROW_MOVE_ABS_MORE, 1), ">");
    EXPECT_EQ(attr_at(1, ROW_MOVE_ABS_MORE), 0x9Fu);
  });
  press(Key::F3);   // a repaint draws every line unmarked; the mark stays
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(LineMark, 3);
  EXPECT_EQ(attr_at(1, 4), 0x8Fu);
  EXPECT_EQ(attr_at(20, 1), 0x80u);
}

TEST_F(NavigationTest, DisEntryShowsTheNewAddressAndLeavesTheHistory)
{
  start_with_program();
  press(Key::PageDown);
  press(Key::Right);    // DIS
  press(Key::Space);
  type_text("1000\r");
  checkpoint([] {
    EXPECT_EQ(DisAddress, 0x1000u);
    EXPECT_EQ(text_at(1, 1, 5), "1000:");
    EXPECT_EQ(text_at(49, 20, 8), "1000    ") << "the menu shows the typed text";
    EXPECT_EQ(attr_at(49, 20), 0x6Eu);
  });
  press(Key::PageUp);   // back to the page left by the last Page Down
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(DisAddress, 0x400u);
  EXPECT_EQ(text_at(1, 1, 4), "400:");
}

TEST_F(NavigationTest, DumpEntrySwitchesToTheDumpScreen)
{
  plant(0x2000, repeated({0xAB}));
  answer_ready();
  press(Key::Right, 2);
  press(Key::Space);
  type_text("2000\r");
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(ScreenState, DumpScreen);
  EXPECT_EQ(DumpAddress, 0x2000u);
  EXPECT_EQ(text_at(1, 2, 13), "2000       ab");
}

}  // namespace
