// The four screens as the user sees them: a handful of cells and attributes
// of every window, on 80 x 25 and 80 x 50, and the keys that switch screens.
#include <gtest/gtest.h>

#include <vector>

#include "platform/console/console.h"
#include "platform/console/scripted_console.h"
#include "program.h"
#include "src/state/screen_state.h"
#include "support/harness.h"

namespace {

using ScreensTest = DebuggerTest;

struct Cell {
  int column, row;
  const char* text;
  unsigned attribute;
};

void expect_cells(const Cell* cells, int count)
{
  for (int i = 0; i < count; ++i) {
    const Cell& c = cells[i];
    std::string text = text_at(c.column, c.row, int(std::string(c.text).size()));
    EXPECT_EQ(text, c.text) << "at " << c.column << "," << c.row << "\n" << screen();
    EXPECT_EQ(attr_at(c.column, c.row), c.attribute) << c.text << " at " << c.column << "," << c.row;
  }
}

template <int N>
void expect_cells(const Cell (&cells)[N])
{
  expect_cells(cells, N);
}

// The split disassembly window of the command screen.
void expect_split_window(int rows)
{
  static const Cell Cells[] = {
      {1, ROW_MOVEQ, "400:", 0x1F},
      {10, ROW_MOVEQ, "MOVEQ.L", 0x8F},
      {20, ROW_MOVEQ, "#$1,D0", 0x80},
      {10, ROW_BSR, "BSR", 0x8B},
      {1, ROW_MOVE_ABS_MORE, ">", 0x8F},
      {10, ROW_MOVE_ABS_MORE, " ", 0x8F},   // the split window shows no instruction words
      {10, ROW_FMOVE, "FMOVE.X", 0x8A},
      {10, ROW_JSR, "JSR", 0x8B},
      {20, ROW_JSR, "(A0)", 0x80},
      // operands cut at column 41
      {20, ROW_MOVE_INDEXED, "($12345678,A0,D0.L*4),", 0x80},
      {42, ROW_MOVE_INDEXED, "|", 0x8F},
      {10, ROW_RTS, "RTS", 0x8C},
      {10, ROW_RTE, "RTE", 0x8C},
      {10, ROW_NO_INSTRUCTION, "FFFF", 0x8F},
      {42, 1, "|", 0x8F},
  };
  expect_cells(Cells);
  // The two bottom rows: 41 blanks and the rule.
  for (int row : {rows - 1, rows}) {
    EXPECT_EQ(text_at(1, row, 42), std::string(41, ' ') + "|") << row << "\n" << screen();
    EXPECT_TRUE(range_has_attr(1, row, 42, 0x8F)) << row;
  }
}

void expect_register_windows()
{
  const Cell Labels[] = {
      {71, 1, "D0", 0x4F}, {71, 8, "D7", 0x4F}, {71, 9, "A0", 0x1F}, {71, 17, "PC", 0x4F},
      {71, 18, "SR", 0x5F}, {72, 18, "R ", 0x5F}, {70, 19, "TtSM.210   ", 0x4F}, {70, 21, "...XNZVC   ", 0x4F},
      {70, 23, "HELP[End]  ", 0x3F}, {70, 24, "           ", 0x3F},
      {45, 1, "F0", 0x4F}, {45, 9, "FPCR  ", 0x9F}, {45, 10, "FPSR  ", 0x1F}, {45, 11, "FPIAR ", 0x9F},
      {45, 12, "BP0", 0x2F}, {45, 19, "BP7", 0x2F},
      {58, 12, "MSP", 0x1F}, {58, 13, "USP", 0x9F}, {58, 18, "CAC", 0x1F}, {58, 19, "CAA", 0x9F},
  };
  expect_cells(Labels);
  const struct {
    int column, row, offset, bytes;
    unsigned attribute;
  } Values[] = {
      {73, 1, REG_D0, 4, 0x8F},      {73, 2, REG_D0 + 4, 4, 0x87},  {73, 16, REG_A0 + 28, 4, 0x87},
      {73, 17, REG_PC, 4, 0x8F},     {77, 18, REG_SR, 2, 0x87},     {47, 1, REG_FP0, 12, 0x8F},
      {47, 8, REG_FP0 + 84, 12, 0x87}, {51, 9, REG_FPCR, 4, 0x8F}, {51, 10, REG_FPSR, 4, 0x87},
      {48, 12, REG_BP0, 4, 0x83},    {48, 13, REG_BP0 + 4, 4, 0x8B}, {61, 12, REG_MSP, 4, 0x8F},
      {61, 13, REG_USP, 4, 0x87},    {61, 19, REG_CAAR, 4, 0x87},
  };
  for (const auto& v : Values) {
    EXPECT_EQ(text_at(v.column, v.row, 2 * v.bytes), image_hex(v.offset, v.bytes)) << v.column << "," << v.row;
    EXPECT_TRUE(range_has_attr(v.column, v.row, 2 * v.bytes, v.attribute)) << v.column << "," << v.row;
  }
  EXPECT_EQ(text_at(73, 18, 4), "    ");
  EXPECT_EQ(text_at(59, 9, 10), std::string(10, ' '));   // after FPCR
  // The flag digits stand under their letters.
  for (int bit = 0; bit < 8; ++bit) {
    EXPECT_EQ(cell_byte(70 + bit, 20), (RegisterImage[REG_SR] >> (7 - bit)) & 1 ? '1' : '0');
    EXPECT_EQ(cell_byte(70 + bit, 22), (RegisterImage[REG_SR + 1] >> (7 - bit)) & 1 ? '1' : '0');
  }
  EXPECT_EQ(attr_at(70, 20), 0x5Fu);
}

void expect_command_menu()
{
  static const Cell Cells[] = {
      {45, 20, "DIS ", 0x3F}, {49, 20, "     400", 0x8F}, {45, 21, "DUMP", 0xB0}, {49, 21, "     400", 0x87},
      {45, 22, "memory set  ", 0x3F}, {45, 23, "fill memory ", 0xB0}, {45, 24, "go  program ", 0x3F},
      {57, 20, "trace       ", 0xB0}, {57, 21, "jump        ", 0x3F}, {57, 22, "s file load ", 0xB0},
      {57, 23, "h file load ", 0x3F}, {57, 24, "Exit  [q]   ", 0xB0},
  };
  expect_cells(Cells);
}

TEST_F(ScreensTest, CommandScreenOnTwentyFiveRows)
{
  start_with_program();
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(ScreenSize.columns, 80);
  EXPECT_EQ(ScreenSize.rows, 25);
  expect_split_window(25);
  expect_register_windows();
  expect_command_menu();
  // 23 lines are decoded: the line after the program's last is ORI.B.
  EXPECT_EQ(text_at(1, 15, 4), "432:");
  EXPECT_EQ(text_at(10, 15, 5), "ORI.B");
  EXPECT_EQ(NextPageAddress, 0x432u + 9 * 4);
  // The cursor is left in the bottom-right corner by the register window.
  EXPECT_EQ(cursor_shape(), CURSOR_SOLID);
}

TEST_F(ScreensTest, FiftyRowsReachPastTheTwoPagesAsZeroBytes)
{
  harness_stop();
  harness_start(80, 50);
  // 32 instructions of 16 bytes fill the two pages read; the page after
  // them holds NOPs on the board, which the window must not show.
  plant(0x400, repeated({0x00, 0xb0, 0x11, 0x11, 0x11, 0x11, 0x09, 0x37,
                         0x22, 0x22, 0x22, 0x22, 0x33, 0x33, 0x33, 0x33}, 512));
  plant(0x600, repeated({0x4e, 0x71}));
  plant_quiet_registers();
  answer_ready();
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(ScreenSize.rows, 50);
  EXPECT_EQ(text_at(1, 32, 4), "5F0:");
  EXPECT_EQ(text_at(10, 32, 5), "ORI.L");
  for (int row = 33; row <= 48; ++row) {
    ASSERT_EQ(text_at(10, row, 6), "ORI.B ") << row << "\n" << screen();
    ASSERT_EQ(text_at(20, row, 7), "#$0,D0 ") << row;
  }
  EXPECT_EQ(text_at(1, 48, 4), "63C:");
  EXPECT_EQ(text_at(1, 49, 42), std::string(41, ' ') + "|");
  EXPECT_EQ(text_at(1, 50, 42), std::string(41, ' ') + "|");
  EXPECT_EQ(NextPageAddress, 0x640u);
  expect_register_windows();
  expect_command_menu();
}

TEST_F(ScreensTest, FullDisassemblyScreen)
{
  start_with_program();
  press(Key::F1);
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(ScreenState, DisassemblyScreen);
  static const Cell Cells[] = {
      {1, ROW_MOVEQ, "400:", 0x1F},
      {10, ROW_MOVEQ, "7001", 0x8C},
      {27, ROW_MOVEQ, "MOVEQ.L", 0x8F},
      {37, ROW_MOVEQ, "#$1,D0", 0x87},
      {27, ROW_BSR, "BSR", 0x8B},
      // four words told apart by colour, the fifth under the first
      {10, ROW_MOVE_ABS, "23F9", 0x8C},
      {14, ROW_MOVE_ABS, "1234", 0x80},
      {18, ROW_MOVE_ABS, "5678", 0x87},
      {22, ROW_MOVE_ABS, "9ABC", 0x8D},
      {27, ROW_MOVE_ABS, "MOVE.L", 0x8F},
      {37, ROW_MOVE_ABS, "$12345678,$9ABCDEF0", 0x87},
      {1, ROW_MOVE_ABS_MORE, ">", 0x8F},
      {10, ROW_MOVE_ABS_MORE, "DEF0", 0x8C},
      {27, ROW_FMOVE, "FMOVE.X", 0x8A},
      {27, ROW_JSR, "JSR", 0x8B},
      // operands shown whole
      {37, ROW_MOVE_INDEXED, "($12345678,A0,D0.L*4),($9ABCDEF0,A1,D1.L*8)", 0x87},
      {10, ROW_MOVE_INDEXED_MORE, "1F30", 0x8C},
      {14, ROW_MOVE_INDEXED_MORE, "9ABC", 0x80},
      {18, ROW_MOVE_INDEXED_MORE, "DEF0", 0x87},
      {27, ROW_RTS, "RTS", 0x8C},
      {27, ROW_RTE, "RTE", 0x8C},
      {27, ROW_NO_INSTRUCTION, "FFFF", 0x8F},
      {10, ROW_NO_INSTRUCTION, " ", 0x8F},
      {79, 1, " ", 0x8F},
  };
  expect_cells(Cells);
  for (int row : {24, 25}) EXPECT_TRUE(range_has_attr(1, row, 69, 0x8F)) << row;
}

// 22 NOPs, then a MOVE of eleven words (three rows) on the last line:
// its continuation rows stand on rows 24 and 25.
TEST_F(ScreensTest, TheLastInstructionsContinuationRowsFillTheBottomRows)
{
  std::vector<uint8_t> page = repeated({0x4e, 0x71}, 44);
  // move.l ([0x11111111,%a0],0x22222222),([0x33333333,%a1],0x44444444)
  const uint8_t Move[] = {0x23, 0xb0, 0x01, 0x73, 0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22,
                          0x22, 0x01, 0x73, 0x33, 0x33, 0x33, 0x33, 0x44, 0x44, 0x44, 0x44};
  page.insert(page.end(), Move, Move + sizeof Move);
  page.resize(512, 0);
  plant(0x400, page);
  plant_quiet_registers();
  answer_ready();
  press(Key::F1);
  checkpoint([] {
    EXPECT_EQ(text_at(1, 23, 4), "42C:");
    EXPECT_EQ(text_at(1, 24, 1), ">");
    EXPECT_EQ(text_at(10, 24, 16), "2222222201733333");   // no gaps: told apart by colour
    EXPECT_EQ(text_at(1, 25, 1), ">");
    EXPECT_EQ(text_at(10, 25, 4), "3333");
    EXPECT_EQ(text_at(22, 24, 4), "3333") << "the fourth word of the row";
    EXPECT_EQ(attr_at(22, 24), 0x8Du);
  });
  press(Key::F3);
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(text_at(1, 23, 4), "42C:");
  EXPECT_EQ(text_at(1, 24, 1), ">");
  EXPECT_EQ(text_at(1, 25, 1), ">");
  EXPECT_EQ(attr_at(1, 25), 0x8Fu);
  EXPECT_EQ(text_at(42, 25, 1), "|");
  EXPECT_EQ(NextPageAddress, 0x442u);
}

TEST_F(ScreensTest, DumpScreenOnTwentyFiveRows)
{
  std::vector<uint8_t> page = test_program();
  const uint8_t Characters[] = {0x20, 0x7f, 0xa0, 0xb1, 0xe0, 0x21, 0xdf, 0x0a};
  for (int i = 0; i < 8; ++i) page[0xF0 + i] = Characters[i];
  plant(0x400, page);
  plant_quiet_registers();
  answer_ready();
  press(Key::F2);
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  static const Cell Cells[] = {
      {1, 1, "address   ", 0xF1},
      {11, 1, " +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F ", 0xE0},
      {60, 1, "  0123456789ABCDEF", 0x60},
      {1, 2, "400       ", 0x1F},
      {11, 2, " 70 01 61 26 23 f9 12 34", 0x8F},
      {59, 2, " ", 0x8F},
      {60, 2, " ", 0x60},
      {61, 2, " ", 0x8F},
      {62, 2, "p.a&#..4Vx.\xbc\xde...", 0x8F},   // 0xBC and 0xDE are katakana
      {1, 17, "4f0       ", 0x1F},
      {11, 17, " 20 7f a0 b1 e0 21 df 0a 00", 0x8F},
      {62, 17, ".\x7f.\xb1.!\xdf.", 0x8F},
  };
  expect_cells(Cells);
  EXPECT_EQ(text_at(1, 18, 10), std::string(10, ' ')) << "one block only on 25 rows";
}

TEST_F(ScreensTest, DumpScreenShowsTwoBlocksOnFiftyRows)
{
  harness_stop();
  harness_start(80, 50);
  plant(0x400, test_program());
  plant_quiet_registers();
  answer_ready();
  press(Key::F2);
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(text_at(1, 1, 10), "address   ");
  EXPECT_EQ(text_at(1, 18, 10), "address   ");
  EXPECT_EQ(attr_at(1, 18), 0xF1u);
  EXPECT_EQ(text_at(1, 19, 10), "500       ");
  EXPECT_EQ(text_at(1, 34, 10), "5f0       ");
}

TEST_F(ScreensTest, HelpScreenStaysUntilEnterAndReturnsToTheCommandScreen)
{
  start_with_program();
  press(Key::End);
  checkpoint([] {
    EXPECT_EQ(ScreenState, HelpScreen);
  });
  type_text("ab");   // echoed, and kept for the next help screen
  press(Key::Enter);
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(ScreenState, CommandScreen);
  expect_split_window(25);
  expect_register_windows();
}

// Help text in columns 1-44, the prompt on the bottom row, and columns 45-80
// as the previous screen left them.
void expect_help(int rows)
{
  static const Cell Cells[] = {
      {1, 1, "MC68020/MC68881 remote debugger VER 1.0    |", 0x6F},
      {1, 2, "F1   ", 0x5F},
      {6, 2, " dis assemble wind                    |", 0x1F},
      {1, 3, "F2   ", 0x4F},
      {6, 3, " dump         wind                    |", 0x9F},
      {1, 5, "\x81\xa9   ", 0x4F},   // ←
      {1, 11, "DUMP ", 0xB0},
      {6, 11, " memory dump   address set            |", 0x70},
      {1, 18, "Page Down  ", 0xB0},
      {44, 19, "|", 0x8F},
      {1, 23, "\x82\xb5\x82\xdc\x82\xb7.", 0x8F},   // します.
      {44, 23, "|", 0x8F},
  };
  expect_cells(Cells);
  // Below the fixed text, the command screen's letter keys: a row each where
  // all six fit above the prompt, else one row; then blank rows.
  static const char* const Moves[] = {
      "b     BP set / clear   line mark           |", "g     go to            line mark           |",
      "n     trace / step over BSR JSR            |", "r     register read back                   |",
      "p     dis assemble  from PC                |", "f     FP0-FP7  hex / decimal               |",
  };
  const bool each = rows - 24 >= 6;
  for (int row = 24; row < rows; ++row) {
    std::string expected = std::string(43, ' ') + "|";
    if (each && row < 30) expected = Moves[row - 24];
    if (!each && row == 24) expected = "b BP  g go  n step  r reg  p PC  f FP      |";
    EXPECT_EQ(text_at(1, row, 44), expected) << row;
    EXPECT_TRUE(range_has_attr(1, row, 44, 0x8F)) << row;
  }
  EXPECT_EQ(text_at(1, rows, 44), "push Enter key                             |");
  for (int row = 1; row <= rows; ++row) ASSERT_EQ(text_at(44, row, 1), "|") << row;
}

TEST_F(ScreensTest, HelpScreenOverTheCommandScreen)
{
  start_with_program();
  press(Key::End);
  checkpoint([] {
    expect_help(25);
    EXPECT_EQ(text_at(71, 1, 2), "D0") << "the command screen stays beside the help";
    EXPECT_EQ(text_at(45, 20, 4), "DIS ");
  });
  press(Key::Enter);
  press_quit();
  EXPECT_EQ(harness_run(), 1);
}

TEST_F(ScreensTest, HelpFromTheDumpScreenOnFiftyRowsReturnsWithBothBlocks)
{
  harness_stop();
  harness_start(80, 50);
  plant(0x400, test_program());
  plant_quiet_registers();
  answer_ready();
  press(Key::F2);
  press(Key::End);
  checkpoint([] {
    expect_help(50);
    EXPECT_EQ(text_at(45, 18, 5), "+B +C") << "the dump's columns stay";
  });
  press(Key::Enter);
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(ScreenState, DumpScreen);
  EXPECT_EQ(text_at(1, 2, 10), "400       ");
  EXPECT_EQ(text_at(1, 19, 10), "500       ");
  EXPECT_EQ(text_at(1, 20, 4), "510 ");
}

TEST_F(ScreensTest, FunctionKeysSwitchScreensFromEveryScreen)
{
  start_with_program();
  press(Key::F2);
  press(Key::F1);
  checkpoint([] { EXPECT_EQ(text_at(10, 1, 4), "7001") << screen(); });
  press(Key::F3);
  checkpoint([] {
    EXPECT_EQ(ScreenState, CommandScreen);
    // the background band between the windows
    EXPECT_EQ(text_at(56, 15, 1), " ");
    EXPECT_EQ(attr_at(56, 15), 0x8Fu);
    EXPECT_EQ(attr_at(80, 24), 0x3Fu);
    expect_split_window(25);
  });
  press(Key::F2);
  press(Key::F3);
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  expect_register_windows();
  expect_split_window(25);
  EXPECT_GE(beep_count(), 5);
}

// The attributes of the right-hand band (columns 43-80, right of the split
// window's rule) above the bottom row.
std::vector<unsigned> band_attributes()
{
  std::vector<unsigned> cells;
  for (int row = 1; row < 25; ++row)
    for (int column = 43; column <= 80; ++column) cells.push_back(attr_at(column, row));
  return cells;
}

// The first paint leaves no cell in the colour of the start-up message that
// came before it: the command screen looks as F3 paints it, also after the
// help screen and terminal mode.
TEST_F(ScreensTest, EveryPaintOfTheCommandScreenLooksAsF3PaintsIt)
{
  start_with_program();
  std::vector<unsigned> first, after_help, after_terminal;
  checkpoint([&] { first = band_attributes(); });
  press(Key::End);
  press(Key::Enter);
  checkpoint([&] { after_help = band_attributes(); });
  press(Key::F4);
  press(Key::Escape);
  checkpoint([&] { after_terminal = band_attributes(); });
  press(Key::F3);
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  const std::vector<unsigned> f3 = band_attributes();
  for (size_t i = 0; i < f3.size(); ++i) {
    const int column = 43 + int(i % 38), row = 1 + int(i / 38);
    EXPECT_NE(f3[i], 0xE0u) << column << "," << row;
    EXPECT_EQ(first[i], f3[i]) << "first paint at " << column << "," << row;
    EXPECT_EQ(after_help[i], f3[i]) << "after help at " << column << "," << row;
    EXPECT_EQ(after_terminal[i], f3[i]) << "after terminal mode at " << column << "," << row;
  }
}

}  // namespace
