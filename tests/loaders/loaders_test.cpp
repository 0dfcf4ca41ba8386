// The two file loads end to end: files written by the cross tools (and a few
// small hand-made ones for what the tools never write) are loaded through
// the command menu into the built-in board, and target memory is then read
// back through the board and compared byte for byte, the bytes around the
// loaded data included.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/loaders/load_fixture.h"

namespace {

// Selects menu item `item` of group 0 from the start-up selection.
void select_item(int item) { press(Key::Right, item); }

struct ToolCase {
  const char* name;
  uint32_t link_address;   // where the program is linked
  const char* convert;     // the converter's command line from prog.elf / prog.bin to the file
  int item;                // 8 S-records, 9 Intel HEX
  const char* offset;      // typed at "ADDRESS = "
  uint32_t loaded_at;      // where the image must land
  bool expand_address;
};

const ToolCase ToolCases[] = {
    {"objcopy_s1", 0x2000, "m68k-linux-gnu-objcopy -O srec --srec-len=16 prog.elf f", 8, "0", 0x2000, false},
    {"objcopy_s1_offset", 0x2000, "m68k-linux-gnu-objcopy -O srec prog.elf f", 8, "1000", 0x3000, false},
    {"objcopy_s3", 0x2000, "m68k-linux-gnu-objcopy -O srec --srec-forceS3 prog.elf f", 8, "0", 0x2000, false},
    {"srec_cat_s2_s5_s8", 0x2000,
     "srec_cat prog.bin -binary -offset 0x12000 -execution-start-address=0x12000 -o f -Motorola -address-length=3",
     8, "0", 0x12000, false},
    {"srec_cat_s3_s5_s7", 0x2000,
     "srec_cat prog.bin -binary -offset 0x14000 -execution-start-address=0x14000 -o f -Motorola -address-length=4",
     8, "ffff0000", 0x4000, false},
    {"objcopy_ihex", 0x0, "m68k-linux-gnu-objcopy -O ihex prog.elf f", 9, "2000", 0x2000, false},
    // Linked above 64 KiB: an extended segment address record and a start
    // segment address record.
    {"objcopy_ihex_segment", 0x12000, "m68k-linux-gnu-objcopy -O ihex prog.elf f", 9, "2000", 0x12000, true},
    // An extended linear address record and a start linear address record:
    // read and passed over, the data go end to end from the offset.
    {"srec_cat_ihex_linear", 0x2000,
     "srec_cat prog.bin -binary -offset 0x32000 -execution-start-address=0x32000 -o f -Intel", 9, "3000",
     0x3000, false},
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

class ToolFileTest : public LoadTest, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(ToolFileTest, LoadsTheImageAndNothingElse)
{
  const ToolCase& c = GetParam();
  assemble(c.link_address);
  if (HasFatalFailure() || IsSkipped()) return;
  if (!run(c.convert)) GTEST_SKIP() << "converter failed: " << c.convert;
  plant_then_load(c.loaded_at, c.item, c.offset, "f");
  harness_run();

  EXPECT_EQ(text_at(45, BOTTOM, 34).substr(0, 8), "complete") << screen();
  EXPECT_EQ(text_at(55, BOTTOM, 15) == "expand address ", c.expand_address) << screen();
  expect_loaded(c.loaded_at, image_);
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolFileTest, ::testing::ValuesIn(ToolCases), case_name<ToolCase>);

// ---- small files for what the tools never write ----

struct FixtureCase {
  const char* name;
  int item;
  const char* offset;
  const char* text;
  const char* message;        // expected at column 45 of the bottom row
  uint32_t base;              // the region compared
  std::vector<int> bytes;     // expected there; -1 stands for the background
};

std::vector<int> memory(std::initializer_list<int> values) { return values; }

const FixtureCase FixtureCases[] = {
    {"srec_checksum_error", 8, "0", "S107100001020304DF\nS9030000FC\n", "check sum fault", 0x0FFE,
     memory({B, B, 1, 2, 3, 4, B, B})},
    {"srec_crlf", 8, "0", "S107100001020304DE\r\nS107100405060708CA\r\nS9030000FC\r\n", "complete", 0x0FFE,
     memory({B, B, 1, 2, 3, 4, 5, 6, 7, 8, B, B})},
    // Eleven characters between two records are still allowed, twelve blanks
    // and a line end are not: the load stops and the next record stays out.
    {"srec_eleven_between", 8, "0", "S107100001020304DE\n          S107100405060708CA\nS9030000FC\n", "complete",
     0x1000, memory({1, 2, 3, 4, 5, 6, 7, 8, B})},
    {"srec_twelve_blanks", 8, "0", "S107100001020304DE\n            S107100405060708CA\nS9030000FC\n",
     FORMAT_ERROR.c_str(), 0x1000, memory({1, 2, 3, 4, B, B, B, B, B})},
    // Ctrl-Z ends a text file, as MS-DOS text mode did: the records after it
    // stay out and the end record is missing.
    {"srec_ctrl_z", 8, "0", "S107100001020304DE\n\x1AS107100405060708CA\nS9030000FC\n", FORMAT_ERROR.c_str(),
     0x1000, memory({1, 2, 3, 4, B, B, B, B})},
    {"srec_no_end_record", 8, "0", "S107100001020304DE\nS107100405060708CA\n", FORMAT_ERROR.c_str(), 0x1000,
     memory({1, 2, 3, 4, 5, 6, 7, 8, B})},
    // The higher record first: the lower one must not clear it.
    {"srec_out_of_order", 8, "0", "S107100405060708CA\nS107100001020304DE\nS9030000FC\n", "complete", 0x0FFF,
     memory({B, 1, 2, 3, 4, 5, 6, 7, 8, B})},
    // Header, count and reserved records are read by their layout and passed
    // over; the offset applies to data records.
    {"srec_header_count_reserved", 8, "100",
     "S00600004844521B\nS107100001020304DE\nS5030001FB\nS4050000AABB95\nS604000100FA\nS107100405060708CA\nS9030000FC\n",
     "complete", 0x10FF, memory({B, 1, 2, 3, 4, 5, 6, 7, 8, B})},
    // A data record with no data writes nothing.
    {"srec_count_zero_data", 8, "0", "S1031000EC\nS9030000FC\n", "complete", 0x1000, memory({B, B})},
    // A character that is no hexadecimal digit spoils its record.
    {"srec_not_hex", 8, "0", "S107100001020304DE\nS1071004050G0708CA\nS9030000FC\n", FORMAT_ERROR.c_str(),
     0x1000, memory({1, 2, 3, 4, B, B, B, B})},
    // Intel HEX: address fields that go backwards, or leave a gap, are still
    // laid end to end, and the closing line says so.
    {"ihex_out_of_order", 9, "2000", ":0400100001020304E2\n:0400000005060708E2\n:00000001FF\n",
     COMPLETE_JUMPED.c_str(), 0x1FFF, memory({B, 1, 2, 3, 4, 5, 6, 7, 8, B})},
    {"ihex_gap", 9, "2000", ":0400100001020304E2\n:0401000005060708E1\n:00000001FF\n", COMPLETE_JUMPED.c_str(),
     0x1FFF, memory({B, 1, 2, 3, 4, 5, 6, 7, 8, B})},
    {"ihex_checksum_error", 9, "2000", ":0400100001020304E3\n:00000001FF\n", "check sum fault", 0x2000,
     memory({1, 2, 3, 4, B})},
    {"ihex_crlf", 9, "2000", ":0400100001020304E2\r\n:0400140005060708CE\r\n:00000001FF\r\n", "complete", 0x2000,
     memory({1, 2, 3, 4, 5, 6, 7, 8, B})},
    {"ihex_segment", 9, "2000", ":020000021000EC\n:0400100001020304E2\n:00000001FF\n", "complete  expand address", 0x12000,
     memory({1, 2, 3, 4, B})},
    // A data record of count 0 ends the load like the end record.
    {"ihex_count_zero_data", 9, "2000", ":0400100001020304E2\n:00001000F0\n:0400100005060708D2\n:00000001FF\n",
     "complete", 0x2000, memory({1, 2, 3, 4, B, B, B, B})},
    {"ihex_no_end_record", 9, "2000", ":0400100001020304E2\n", FORMAT_ERROR.c_str(), 0x2000,
     memory({1, 2, 3, 4, B})},
    // Extended linear and start linear address records: read and passed over.
    {"ihex_linear_records", 9, "2000",
     ":020000040001F9\n:0400100001020304E2\n:0400000500002000D7\n:0400140005060708CE\n:00000001FF\n", "complete",
     0x2000, memory({1, 2, 3, 4, 5, 6, 7, 8, B})},
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }

class FixtureTest : public LoadTest, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(FixtureTest, ShowsTheMessageAndWritesOnlyTheRecords)
{
  const FixtureCase& c = GetParam();
  write_file("f", c.text);
  plant_then_load(c.base, c.item, c.offset, "f");
  harness_run();
  EXPECT_EQ(text_at(45, BOTTOM, CLOSING_WIDTH), padded(c.message, CLOSING_WIDTH)) << screen();
  expect_memory(c.base, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureTest, ::testing::ValuesIn(FixtureCases), case_name<FixtureCase>);

// ---- the progress line and the prompts ----

TEST_F(LoadTest, NegatedOffsetMovesTheRecords)
{
  write_file("f", "S107100001020304DE\nS9030000FC\n");
  plant_background(0xF00);
  answer_ready();
  select_item(8);
  press(Key::Space);
  type_text("-100\r");   // the offset is negated: 0x1000 - 0x100
  type_text("f\r");
  press_quit();
  harness_run();
  EXPECT_EQ(text_at(45, BOTTOM, 34), padded("complete", 34)) << screen();
  expect_memory(0xF00, {1, 2, 3, 4});
  EXPECT_EQ(attr_at(45, BOTTOM), 0x1Fu);
}

TEST_F(LoadTest, MarksTheFaultMessagesInYellow)
{
  write_file("f", "S107100001020304DF\n");
  plant_background(0x1000);
  answer_ready();
  select_item(8);
  press(Key::Space);
  type_text("0\rf\r");
  press_quit();
  harness_run();
  EXPECT_EQ(text_at(45, BOTTOM, 34), padded(FORMAT_ERROR, 34)) << screen();
  EXPECT_TRUE(range_has_attr(45, BOTTOM, 34, 0x1E));
}

struct OpenCase {
  const char* name;
  const char* file;
};
const OpenCase OpenCases[] = {
    {"missing", "nothere.s19"},
    // Twenty characters: the name field takes nineteen of them, which
    // name no file, though the twenty-character name would.
    {"name_too_long", "abcdefghijklmnop.s19"},
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenTest : public LoadTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenTest, RefusesWithTheOpenError)
{
  write_file("abcdefghijklmnop.s19", "S107100001020304DE\nS9030000FC\n");
  plant_background(0x1000);
  answer_ready();
  select_item(8);
  press(Key::Space);
  type_text("0\r");
  type_text(GetParam().file);
  type_text("\r");
  type_text("\r");   // the key the error waits for
  press_quit();
  harness_run();
  EXPECT_EQ(text_at(45, BOTTOM, 33), padded("read open err !!", 33)) << screen();
  expect_memory(0x1000, {B, B, B, B});
}

INSTANTIATE_TEST_SUITE_P(Open, OpenTest, ::testing::ValuesIn(OpenCases), case_name<OpenCase>);

// A load after one whose closing line ended in the address warning (which
// runs to column 79): nothing of that warning stands beside the new load's
// prompt or its closing line.
struct AfterWarningCase {
  const char* name;
  const char* file;   // the second load's file; nullptr: none of that name
  const char* closing;
};
const AfterWarningCase AfterWarningCases[] = {
    {"complete", "S107100001020304DE\nS9030000FC\n", "complete"},
    {"open_error", nullptr, "read open err !!"},
};

void PrintTo(const AfterWarningCase& c, std::ostream* os) { *os << c.name; }

class AfterWarningTest : public LoadTest, public ::testing::WithParamInterface<AfterWarningCase> {};

TEST_P(AfterWarningTest, LeavesNothingOfTheWarning)
{
  const AfterWarningCase& c = GetParam();
  write_file("h", ":0400100001020304E2\n:0401000005060708E1\n:00000001FF\n");
  if (c.file) write_file("s", c.file);
  plant_background(0x1000);
  start_load(9, "2000", "h");   // ends in the warning: ihex_gap above
  press(Key::Right, 8);          // from h file load round to s file load
  press(Key::Space);
  type_text("0\rs\r");
  if (!c.file) type_text("\r");   // the key the open error waits for
  press_quit();
  harness_run();

  EXPECT_EQ(text_at(45, BOTTOM, CLOSING_WIDTH), padded(c.closing, CLOSING_WIDTH)) << screen();
}

INSTANTIATE_TEST_SUITE_P(Loads, AfterWarningTest, ::testing::ValuesIn(AfterWarningCases), case_name<AfterWarningCase>);

// A nineteen-character name is taken.
TEST_F(LoadTest, TakesANameOfNineteenCharacters)
{
  write_file("abcdefghijklmno.s19", "S107100001020304DE\nS9030000FC\n");
  plant_background(0x1000);
  answer_ready();
  select_item(8);
  press(Key::Space);
  type_text("0\rabcdefghijklmno.s19\r");
  press_quit();
  harness_run();
  EXPECT_EQ(text_at(45, BOTTOM, 8), "complete") << screen();
  expect_memory(0x1000, {1, 2, 3, 4});
}

}  // namespace
