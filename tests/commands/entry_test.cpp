// Every value entry as the user meets it on the built-in board: a key that
// is no part of the value never leaves the entry (not even `q`), Backspace
// takes the last character back, ESC or Enter on an empty field cancels and
// shows the old value again, typing stops at the field's width.
#include <cstdio>
#include <tuple>

#include "command_script.h"
#include "platform/console/scripted_console.h"
#include "src/link/protocol.h"
#include "src/state/screen_state.h"

namespace {

constexpr int ESC = 27;
constexpr int BS = 8;

// An entry over a value the command screen shows: where its field is, and
// the value it stores.
struct FieldCase {
  const char* name;
  int group, item;
  int column, row;
  const char* after;   // keys the entry wants after the first field (FP's other two words)
  uint32_t (*stored)();
  uint32_t initial;    // as the board starts
};
const FieldCase FieldCases[] = {
    {"bp0", 1, 1, 48, 12, "", [] { return image_long(REG_BP0); }, 0},
    {"msp", 2, 1, 61, 12, "", [] { return image_long(REG_MSP); }, 0x7C000},
    {"fp0", 3, 1, 47, 1, "0\r0\r", [] { return image_long(REG_FP0); }, 0},
    {"fpcr", 3, 9, 51, 9, "", [] { return image_long(REG_FPCR); }, 0},
    {"d0", 4, 1, 73, 1, "", [] { return image_long(REG_D0); }, 0},
    {"pc", 4, 17, 73, 17, "", [] { return image_long(REG_PC); }, 0x400},
    {"sr", 4, 18, 73, 18, "", [] { return image_long(REG_SR) >> 16; }, 0x2700},
    {"dis", 0, 1, 49, 20, "", [] { return DisAddress; }, 0x400},
    {"dump", 0, 2, 49, 21, "", [] { return DumpAddress; }, 0x400},
};

class FieldTest : public DebuggerTest, public ::testing::WithParamInterface<FieldCase> {};
class CancelTest : public DebuggerTest, public ::testing::WithParamInterface<std::tuple<FieldCase, int>> {};

// `q`, then a digit taken back, then the cancel: ESC, or Enter once the
// field is empty again. The program goes on, nothing is stored, and the
// field shows what it showed before, in its own colours.
TEST_P(CancelTest, QuitKeyStaysInTheEntryAndCancelShowsTheOldValue)
{
  const FieldCase& c = std::get<0>(GetParam());
  const int cancel = std::get<1>(GetParam());
  start_menu();
  select_item(c.group, c.item);
  const int before = picture_before_next_key();
  act();
  text("q7");
  const int typing = picture_before_next_key();
  byte_key(BS);
  if (cancel == ESC) text("5");
  byte_key(cancel);
  const int after = picture_before_next_key();
  press_quit();
  EXPECT_EQ(harness_run(), 1);

  const Picture& t = picture(typing);
  ASSERT_TRUE(t.taken) << "q ended the program";
  EXPECT_EQ(t.text(c.column, c.row, 8), "7       ") << t.dump();
  const Picture& b = picture(before);
  const Picture& a = picture(after);
  ASSERT_TRUE(a.taken);
  EXPECT_EQ(a.text(c.column, c.row, 8), b.text(c.column, c.row, 8)) << a.dump();
  for (int k = 0; k < 8; ++k) EXPECT_EQ(a.attribute(c.column + k, c.row), b.attribute(c.column + k, c.row)) << k;
  EXPECT_EQ(a.text(45, 20, 4), "DIS ") << "still the command screen";
  EXPECT_EQ(c.stored(), c.initial);
  EXPECT_EQ(beep_count(), 1) << "q beeps";
}

INSTANTIATE_TEST_SUITE_P(Entries, CancelTest, ::testing::Combine(::testing::ValuesIn(FieldCases), ::testing::Values(ESC, 13)),
                         [](const ::testing::TestParamInfo<std::tuple<FieldCase, int>>& i) {
                           return std::string(std::get<0>(i.param).name) + (std::get<1>(i.param) == ESC ? "_esc" : "_enter");
                         });

// 1 2 Backspace 3 Enter stores 0x13 and the field shows 13.
TEST_P(FieldTest, BackspaceTakesTheLastDigitBack)
{
  const FieldCase& c = GetParam();
  start_menu();
  select_item(c.group, c.item);
  act();
  text("12");
  byte_key(BS);
  const int corrected = picture_before_next_key();
  text("3\r");
  text(c.after);
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  const Picture& p = picture(corrected);
  EXPECT_EQ(p.text(c.column, c.row, 8), "1       ") << p.dump();
  EXPECT_EQ(p.cursor_column, c.column + 1);
  EXPECT_EQ(c.stored(), 0x13u);
  EXPECT_EQ(beep_count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Entries, FieldTest, ::testing::ValuesIn(FieldCases),
                         [](const ::testing::TestParamInfo<FieldCase>& i) { return std::string(i.param.name); });

// The dialogs' entries: `q` inside stays there, ESC cancels and the command
// does nothing.
struct DialogCase {
  const char* name;
  int item;               // menu item
  const char* before;     // keys before the entry under test
  int column, row;        // its field
  const char* shown;      // the field after 2, q and a blank
  int beeps;              // for what was refused, and of the cancelled command's own
};
const DialogCase DialogCases[] = {
    {"memory_set_address", 3, "", 54, 1, "2  ", 3},
    {"fill_address_2", 4, "1000\r", 55, 21, "2  ", 3},
    {"fill_value", 4, "1000\r10ff\r", 55, 22, "2  ", 3},
    {"go_address", 5, "", 55, 25, "2  ", 3},
    {"trace_count", 6, "", 55, 25, "2  ", 2},
    // In a word q is a letter like any other; the blank is refused.
    {"load_address", 8, "", 55, 25, "2q ", 1},
    // The file name is the whole line: the blank is part of it.
    {"file_name", 8, "0\r", 55, 25, "2q ", 0},
};

class DialogTest : public DebuggerTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogTest, QuitKeyStaysInTheEntryAndEscapeDoesNothing)
{
  const DialogCase& c = GetParam();
  start_menu();
  select_menu_item(c.item);
  act();
  text(c.before);
  text("2q ");
  const int typing = picture_before_next_key();
  byte_key(ESC);
  const int after = picture_before_next_key();
  press_quit();
  EXPECT_EQ(harness_run(), 1);

  const Picture& t = picture(typing);
  ASSERT_TRUE(t.taken) << "q ended the program";
  EXPECT_EQ(t.text(c.column, c.row, 3), c.shown) << t.dump();
  ASSERT_TRUE(picture(after).taken);
  EXPECT_NE(picture(after).text(45, c.row, 10), t.text(45, c.row, 10)) << "the prompt still stands" << picture(after).dump();
  EXPECT_EQ(beep_count(), c.beeps);
  // Nothing reached the target: the last command block is still the
  // start-up's register fetch, and the PC has not moved.
  EXPECT_EQ(target_bytes(COMMAND_BLOCK_ADDRESS, 4).at(3), CMD_STORE_REGISTERS);
  EXPECT_EQ(target_bytes(REGISTER_SAVE_AREA + REG_PC, 4), (std::vector<uint8_t>{0, 0, 4, 0}));
}

INSTANTIATE_TEST_SUITE_P(Entries, DialogTest, ::testing::ValuesIn(DialogCases),
                         [](const ::testing::TestParamInfo<DialogCase>& i) { return std::string(i.param.name); });

// Typing stops at the field's width and a count stays within 32 bits: what
// does not fit beeps and is not taken.
struct WidthCase {
  const char* name;
  int item;
  const char* before;
  const char* typed;
  const char* shown;   // the field afterwards, from column 55 of row 25
  int beeps;
};
const WidthCase WidthCases[] = {
    {"count_beyond_32_bits", 6, "", "4294967297", "429496729 ", 1},
    {"count_beyond_2_to_64", 6, "", "18446744073709551617", "1844674407 ", 10},
    {"negative_count", 6, "", "-2147483649", "-214748364  ", 1},
    // The loaders' address is read from its last eight characters.
    {"load_address", 8, "", "0123456789abcdef0123456789", "012345678 ", 17},
    {"load_address_prefixed", 8, "", "0x12345678", "0x12345678 ", 0},
    {"load_address_negative", 8, "", "-fedcba987", "-fedcba98 ", 1},
    {"load_address_wide", 8, "", "00000000000000000000012", "000000000000000000000", 2},
    {"file_name", 8, "0\r", "abcdefghijklmnopqrstuvwxyz01234", "abcdefghijklmnopqrs", 12},
};

class WidthTest : public DebuggerTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(WidthTest, StopsAtTheFieldsEdge)
{
  const WidthCase& c = GetParam();
  start_menu();
  select_menu_item(c.item);
  act();
  text(c.before);
  text(c.typed);
  const int p = picture_before_next_key();
  byte_key(ESC);
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  const Picture& q = picture(p);
  EXPECT_EQ(q.text(55, 25, int(std::string(c.shown).size())), c.shown) << q.dump();
  EXPECT_EQ(q.text(1, 1, 4), "400:") << "nothing scrolled";
  EXPECT_EQ(q.text(76, 25, 5), "     ") << "nothing wrapped";
  EXPECT_EQ(beep_count(), c.beeps);
}

INSTANTIATE_TEST_SUITE_P(Entries, WidthTest, ::testing::ValuesIn(WidthCases),
                         [](const ::testing::TestParamInfo<WidthCase>& i) { return std::string(i.param.name); });

// A double-byte character is one key: on the command screen it does
// nothing (ヒ ends in the byte of `q`), in memory set it is no digit.
TEST_F(DebuggerTest, ADoubleByteCharacterIsOneKey)
{
  start_menu();
  text("\x83\x71");   // ヒ
  const int p = picture_before_next_key();
  select_menu_item(3);
  act();
  text("1000\r");
  text("\x83\x41");   // ア: its second byte is the digit A
  text("\xb1");       // half-width ｱ
  text("12");
  byte_key(ESC);
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  ASSERT_TRUE(picture(p).taken) << "the character ended the program";
  EXPECT_EQ(target_bytes(0x1000, 2), (std::vector<uint8_t>{0x12, 0x00}));
  EXPECT_EQ(beep_count(), 3);   // the two characters, then ESC
}

// Keys typed while an exchange runs are kept, in order.
TEST_F(DebuggerTest, KeysTypedDuringAnExchangeAreKept)
{
  start_menu();
  select_menu_item(3);
  act();
  text("1000\r12");
  for (const char* k = "345678"; *k; ++k) {
    next_key_awaits(TargetState::Exchanging);   // while the byte before is stored and read back
    byte_key(*k);
  }
  byte_key(ESC);
  key(Key::Left, 5);          // the disassembly group: Page Down needs no selection
  for (int i = 0; i < 4; ++i) {
    if (i > 0) next_key_awaits(TargetState::Exchanging);   // while the page before is read
    key(Key::PageDown);
  }
  const int p = picture_before_next_key();
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(target_bytes(0x1000, 5), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78, 0x00}));
  EXPECT_EQ(HistoryTop, 5) << "four pages down";
  EXPECT_NE(picture(p).text(1, 1, 4), "400:") << picture(p).dump();
}

// ESC during an exchange gives the command up, and the keys typed before
// it, held while the exchange ran, go with it: a `q` among them, meant for
// memory set's byte entry, does not end the program.
TEST_F(DebuggerTest, KeysHeldBeforeAnEscapeThatGivesUpGoWithIt)
{
  start_menu();
  select_menu_item(3);
  act();
  text("1000\r12");
  next_key_awaits(TargetState::Exchanging);   // while 12 is stored and read back
  byte_key('q');
  next_key_awaits(TargetState::Exchanging);
  byte_key(ESC);
  const int p = picture_before_next_key();
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  ASSERT_TRUE(picture(p).taken) << "the q typed before ESC ended the program";
}

}  // namespace
