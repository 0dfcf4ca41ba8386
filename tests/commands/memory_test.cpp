// Memory set and fill memory end to end on the built-in board: the dialogs
// as the user sees them, and target memory afterwards, through the dump
// screen and read back through the board.
#include <cstdio>

#include "command_script.h"
#include "platform/console/scripted_console.h"

namespace {

constexpr int ESC = 27;

// DUMP at an address, and a picture of the dump screen.
int show_dump(const char* address)
{
  select_menu_item(2);
  act();
  text(address);
  text("\r");
  return picture_before_next_key();
}

// The dump screen's byte k of data row r (0-based), as its two digits.
std::string dump_byte(const Picture& p, int r, int k) { return p.text(12 + 3 * k, 2 + r, 2); }

TEST_F(DebuggerTest, MemorySetWritesEachEntryAndTheDumpShowsThem)
{
  start_menu();
  select_menu_item(3);
  act();
  const int asking_address = picture_before_next_key();
  text("1000\r");
  text("4\r");   // one digit and Enter: 0x04
  text("4f");    // two digits: 0x4F
  text("Aa");    // either case: 0xAA
  const int fourth = picture_before_next_key();
  byte_key(ESC);
  const int after = picture_before_next_key();
  const int dump = show_dump("1000");
  press_quit();
  harness_run();

  const Picture& a = picture(asking_address);
  EXPECT_EQ(a.text(45, 1, 9), " address ") << a.dump();
  EXPECT_EQ(a.attribute(45, 1), 0x1Fu);
  EXPECT_TRUE(a.has_attribute(54, 1, 8, 0x8F));
  EXPECT_TRUE(a.has_attribute(45, 24, 26, 0x8F)) << "the dialog's rows are blanked down to rows - 1";

  const Picture& f = picture(fourth);
  EXPECT_EQ(f.text(62, 1, 6), " data ") << f.dump();
  EXPECT_EQ(f.attribute(62, 1), 0xE6u);
  EXPECT_EQ(f.text(68, 2, 2), "4f");
  EXPECT_EQ(f.text(68, 3, 2), "Aa");
  // The next entry's row: the advanced address and a fresh " data ".
  EXPECT_EQ(f.text(45, 4, 17), " address     1003") << f.dump();
  EXPECT_EQ(f.text(62, 4, 9), " data    ");
  EXPECT_EQ(f.cursor_column, 68);
  EXPECT_EQ(f.cursor_row, 4);

  // ESC ends the dialog with a beep; on a short screen the windows it
  // covered are painted again.
  const Picture& e = picture(after);
  EXPECT_EQ(e.text(45, 1, 2), "F0") << e.dump();
  EXPECT_EQ(e.text(45, 24, 12), "go  program ");
  EXPECT_EQ(beep_count(), 1);

  const Picture& d = picture(dump);
  EXPECT_EQ(dump_byte(d, 0, 0), "04") << d.dump();
  EXPECT_EQ(dump_byte(d, 0, 1), "4f");
  EXPECT_EQ(dump_byte(d, 0, 2), "aa");
  EXPECT_EQ(target_bytes(0x1000, 4), (std::vector<uint8_t>{0x04, 0x4F, 0xAA, 0x00}));
}

// A typing slip is not stored: the byte is asked for again.
TEST_F(DebuggerTest, MemorySetAsksAgainAfterACharacterThatIsNoDigit)
{
  start_menu();
  select_menu_item(3);
  act();
  text("1000\r");
  text("g");     // refused at once
  text("7\r");   // 0x07 at 0x1000
  text("4x");    // refused after the first digit
  const int asked_again = picture_before_next_key();
  text("5\r");   // 0x05 at 0x1001
  byte_key(ESC);
  press_quit();
  harness_run();

  const Picture& p = picture(asked_again);
  EXPECT_EQ(p.text(45, 2, 17), " address     1001") << p.dump();
  EXPECT_EQ(p.text(62, 2, 9), " data    ") << "the refused entry is blanked for the new one";
  EXPECT_EQ(beep_count(), 3);   // two refusals, then ESC
  EXPECT_EQ(target_bytes(0x1000, 3), (std::vector<uint8_t>{0x07, 0x05, 0x00}));
}

// Enter as the first key of the first entry (after the Enter of the address,
// which is swallowed) ends the dialog and writes nothing.
TEST_F(DebuggerTest, MemorySetEndsOnAnEmptyFirstEntry)
{
  start_menu();
  select_menu_item(3);
  act();
  text("1000\r\r");
  const int p = picture_before_next_key();
  press_quit();
  harness_run();
  EXPECT_EQ(picture(p).text(45, 1, 2), "F0") << "the windows the dialog covered are painted again";
  EXPECT_EQ(beep_count(), 1);
  EXPECT_EQ(target_bytes(0x1000, 1), (std::vector<uint8_t>{0x00}));
}

// A byte that does not stick is shown as found, under a red label.
struct NoStoreCase {
  const char* name;
  const char* address;
  uint32_t value;
};
const NoStoreCase NoStoreCases[] = {
    {"rom", "ffff0010", 0},
    {"no_memory", "2000000", 0},
};

class NoStoreTest : public DebuggerTest, public ::testing::WithParamInterface<NoStoreCase> {};

TEST_P(NoStoreTest, ShowsTheMarkedLabelAndTheByteFound)
{
  start_menu();
  select_menu_item(3);
  act();
  text(GetParam().address);
  text("\r");
  text("5a");
  const int p = picture_before_next_key();
  byte_key(ESC);
  press_quit();
  harness_run();

  unsigned address = 0;
  std::sscanf(GetParam().address, "%x", &address);
  const uint8_t found = target_bytes(address, 1).at(0);
  ASSERT_NE(found, 0x5A) << "the board holds the very byte typed; pick another";
  char shown[8];
  std::snprintf(shown, sizeof shown, "%2x", found);
  const Picture& q = picture(p);
  EXPECT_EQ(q.text(62, 1, 6), " data ") << q.dump();
  EXPECT_TRUE(q.has_attribute(62, 1, 6, 0x4F));
  EXPECT_EQ(q.text(68, 1, 2), shown);
  EXPECT_EQ(beep_count(), 2);   // the byte that did not stick, then ESC
}

INSTANTIATE_TEST_SUITE_P(MemorySet, NoStoreTest, ::testing::ValuesIn(NoStoreCases),
                         [](const ::testing::TestParamInfo<NoStoreCase>& i) { return std::string(i.param.name); });

// The dialog's place and wrap by screen height: it starts at row 1 on short
// screens and at row 26 from 37 rows on, and wraps back to its top row
// after its last row (rows - 1).
struct HeightCase {
  int rows;
  int top;
};
class MemorySetHeightTest : public ::testing::TestWithParam<HeightCase> {
 protected:
  void SetUp() override { harness_start(80, GetParam().rows); }
  void TearDown() override { harness_stop(); }
};

TEST_P(MemorySetHeightTest, WrapsFromTheLastRowToTheTop)
{
  const HeightCase c = GetParam();
  const int lines = c.rows - c.top;   // rows top to rows - 1
  start_menu();
  select_menu_item(3);
  act();
  text("3000\r");
  for (int i = 0; i < lines; ++i) text("1\r");
  const int p = picture_before_next_key();
  byte_key(ESC);
  press_quit();
  harness_run();

  const Picture& q = picture(p);
  char expected[32];
  std::snprintf(expected, sizeof expected, " address %8x", 0x3000 + lines);
  EXPECT_EQ(q.text(45, c.top, 17), expected) << q.dump();
  EXPECT_EQ(q.text(62, c.top, 6), " data ");
  EXPECT_EQ(q.text(62, c.rows - 1, 8), " data 1 ") << "the last row's entry stays";
  EXPECT_EQ(target_bytes(0x3000 + lines - 1, 2), (std::vector<uint8_t>{0x01, 0x00}));
}

INSTANTIATE_TEST_SUITE_P(Heights, MemorySetHeightTest,
                         ::testing::Values(HeightCase{25, 1}, HeightCase{36, 1}, HeightCase{37, 26}, HeightCase{40, 26}));

TEST_F(DebuggerTest, FillMemorySendsTheBlockAndTheDumpShowsTheRange)
{
  start_menu();
  select_menu_item(4);
  act();
  text("1000\r10ff\r");
  const int asking_value = picture_before_next_key();
  text("ff\r");
  const int after = picture_before_next_key();
  const int dump = show_dump("1000");
  press_quit();
  harness_run();

  const Picture& a = picture(asking_value);
  EXPECT_EQ(a.text(45, 20, 18), "address 1 1000    ") << a.dump();
  EXPECT_EQ(a.text(45, 21, 18), "address 2 10ff    ");
  EXPECT_EQ(a.text(45, 22, 12), "fill data   ");
  EXPECT_TRUE(a.has_attribute(45, 20, 10, 0x1F));
  EXPECT_TRUE(a.has_attribute(45, 22, 10, 0xE6));
  // Afterwards the menu the dialog covered is painted again.
  EXPECT_EQ(picture(after).text(45, 20, 4), "DIS ") << picture(after).dump();

  const Picture& d = picture(dump);
  for (int r = 0; r < 16; ++r)
    for (int k = 0; k < 16; ++k) ASSERT_EQ(dump_byte(d, r, k), "ff") << d.dump();
  EXPECT_EQ(target_bytes(0x0FFF, 1), (std::vector<uint8_t>{0x00}));
  // The command block as the monitor got it: code 2, address 1, address 2,
  // then the fill value as 0, 0, high, low.
  const std::vector<uint8_t> block = target_bytes(0x80F8C, 16);
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 3, block.end()),
            (std::vector<uint8_t>{2, 0, 0, 0x10, 0, 0, 0, 0x10, 0xFF, 0, 0, 0, 0xFF}));
}

// A fill whose values are not all numbers sends nothing.
TEST_F(DebuggerTest, FillMemoryWithAValueThatIsNoNumberFillsNothing)
{
  start_menu();
  select_menu_item(4);
  act();
  text("1000\r10ff\rzz");
  byte_key(ESC);   // z is no digit: each beeps, and ESC cancels the entry
  press_quit();
  harness_run();
  EXPECT_EQ(target_bytes(0x1000, 2), (std::vector<uint8_t>{0x00, 0x00}));
}

}  // namespace
