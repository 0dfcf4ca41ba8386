// The console model and its services, on the scripted backend.
#include "platform/console/console.h"
#include "platform/console/glyphs.h"
#include "platform/console/scripted_console.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

class Console : public ::testing::Test {
 protected:
  void SetUp() override { scripted_console_start(80, 25); }
};

std::string row(int r) { return screen_text(1, r, 80); }

// The glyphs the terminal would draw for a row, as UTF-32 text with a '|'
// after each cell that is the right half of a wide character.
std::wstring drawn(int r, int length) {
  Glyph glyphs[80];
  row_glyphs(console_row_cells(r - 1), 80, glyphs);
  std::wstring text;
  for (int x = 0; x < length; ++x) text += glyphs[x].width == 0 ? L'|' : glyphs[x].ch;
  return text;
}

TEST_F(Console, PrintfWritesAtTheCursorWithTheAttribute) {
  console_gotoxy(10, 3);
  console_set_attribute(0x6E);
  console_printf("%s=%x", "pc", 0x400u);
  EXPECT_EQ(screen_text(10, 3, 6), "pc=400");
  EXPECT_EQ(cell_attribute(10, 3), 0x6Eu);
  EXPECT_EQ(cell_attribute(15, 3), 0x6Eu);
  EXPECT_EQ(cell_attribute(16, 3), 0x07u);
  int x, y;
  console_where(&x, &y);
  EXPECT_EQ(x, 16);
  EXPECT_EQ(y, 3);
}

TEST_F(Console, ControlsOfConsoleOutput) {
  console_gotoxy(5, 2);
  console_printf("ab\r\ncd\nef\bX");
  EXPECT_EQ(screen_text(5, 2, 2), "ab");
  EXPECT_EQ(screen_text(1, 3, 2), "cd");
  EXPECT_EQ(screen_text(3, 4, 2), "eX") << "LF alone keeps the column, BS steps back";
  console_printf("\a");
  EXPECT_EQ(beep_count(), 1);
}

TEST_F(Console, WrapsAtTheRightEdgeAndScrollsAtTheBottom) {
  console_set_attribute(0x1F);
  console_gotoxy(79, 25);
  console_printf("xyz");
  EXPECT_EQ(screen_text(79, 24, 2), "xy");
  EXPECT_EQ(screen_text(1, 25, 1), "z");
  EXPECT_EQ(cell_attribute(2, 25), 0x1Fu) << "the new row takes the current attribute";
}

TEST_F(Console, ClearUsesTheCurrentAttributeAndHomesTheCursor) {
  console_printf("junk");
  console_set_attribute(0x8F);
  console_clear();
  EXPECT_EQ(row(1), std::string(80, ' '));
  EXPECT_EQ(cell_attribute(80, 25), 0x8Fu);
  int x, y;
  console_where(&x, &y);
  EXPECT_EQ(x * 100 + y, 101);
}

TEST_F(Console, GotoOutsideTheScreenIsIgnored) {
  console_gotoxy(3, 4);
  console_gotoxy(81, 1);
  console_gotoxy(1, 26);
  console_gotoxy(0, 5);
  int x, y;
  console_where(&x, &y);
  EXPECT_EQ(x * 100 + y, 304);
}

TEST_F(Console, ScreenSizeAndCursorShape) {
  scripted_console_start(80, 50);
  int columns, rows;
  console_text_info(&columns, &rows);
  EXPECT_EQ(columns, 80);
  EXPECT_EQ(rows, 50);
  console_set_cursor(CURSOR_SOLID);
  EXPECT_EQ(cursor_shape(), CURSOR_SOLID);
}

// ---- Shift-JIS in the grid ----
class Glyphs : public Console {
 protected:
  void SetUp() override {
    Console::SetUp();
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  }
};

TEST_F(Glyphs, DoubleByteCharactersFillTwoCells) {
  struct Case { const char* bytes; const wchar_t* shown; const char* what; };
  const Case cases[] = {
      {"\x8a\xbf\x8e\x9a", L"\x6f22|\x5b57|", "kanji are wide"},
      {"\xb1\xb2", L"\xff71\xff72", "half-width katakana take one cell each"},
      {"\x81\xa9\x81\xa8", L"\x2190 \x2192 ", "narrow arrows are padded to two cells"},
      {"\x81\x7c", L"\xff0d|", "0x817C is the full-width hyphen-minus"},
      {"\\~", L"\\~", "CP932 keeps backslash and tilde"},
      {"\x81\x73", L"\x300a|", "double angle bracket"},
      {"\x85\x40", L"\xfffd\xfffd", "an unassigned pair shows substitutes"},
      {"\x81 A", L"\xfffd A", "a lead byte without its trail"},
      {"\x01\x1b[1m\x7f", L"\xfffd\xfffd[1m\x2302", "control bytes never reach the terminal; 0x7F is the PC's house"},
      {"\x80\xa0\xfd", L"\xfffd\xfffd\xfffd", "bytes that are no character"},
  };
  for (const Case& c : cases) {
    scripted_console_start(80, 25);
    console_puts(c.bytes);
    std::wstring expected = c.shown;
    EXPECT_EQ(drawn(1, static_cast<int>(expected.size())), expected) << c.what;
    EXPECT_EQ(screen_text(1, 1, static_cast<int>(std::string(c.bytes).size())), c.bytes) << "cells keep the bytes";
  }
}

TEST_F(Glyphs, CutCharactersShowAsBlanks) {
  // Cut by the right edge: the lead byte in column 80, its trail wrapped.
  console_gotoxy(79, 1);
  console_puts("A\x8a\xbf" "B");
  EXPECT_EQ(drawn(1, 80).substr(78), L"A ");
  EXPECT_EQ(drawn(2, 2), L" B");

  // Cut by a later write over either half.
  console_gotoxy(1, 5);
  console_puts("\x8a\xbf\x8e\x9a");
  console_gotoxy(2, 5);
  console_puts("x");
  console_gotoxy(3, 5);
  console_puts("y");
  EXPECT_EQ(drawn(5, 4), L" xy ");

  // A character written again over itself is whole.
  console_gotoxy(1, 6);
  console_puts("\x8a\xbf");
  console_gotoxy(1, 6);
  console_puts("\x8e\x9a");
  EXPECT_EQ(drawn(6, 2), L"\x5b57|");
}

TEST_F(Glyphs, ScrollingKeepsPairs) {
  console_gotoxy(1, 25);
  console_puts("\x8a\xbf\r\n");
  EXPECT_EQ(drawn(24, 2), L"\x6f22|");
}

// ---- standard output ----
TEST_F(Console, StandardOutputIsATeletype) {
  console_gotoxy(1, 1);
  console_set_attribute(0x8F);
  console_printf("      ");   // cells with their own attribute
  console_gotoxy(1, 1);
  std_printf("\nscreen %d x %d\n", 80, 25);
  EXPECT_EQ(screen_text(1, 2, 12), "screen 80 x ");
  EXPECT_EQ(std::string(standard_output()), "\nscreen 80 x 25\n");
  int x, y;
  console_where(&x, &y);
  EXPECT_EQ(x * 100 + y, 103) << "LF starts a new line at column 1";

  console_gotoxy(1, 25);
  std_printf("last\nnext");
  EXPECT_EQ(screen_text(1, 24, 4), "last");
  EXPECT_EQ(screen_text(1, 25, 4), "next");
  std_printf("\a");
  EXPECT_EQ(beep_count(), 1);
  EXPECT_EQ(screen_text(5, 25, 1), " ") << "BEL is no cell";
}

TEST_F(Console, StandardInputHandsOutALineWithEcho) {
  console_gotoxy(1, 10);
  script_text("ab");
  script_key(8);
  script_text("c\r");
  script_scan(SCAN_F1);   // no place in a line
  script_text("z\r");
  EXPECT_EQ(std_getchar(), 'a');
  EXPECT_EQ(screen_text(1, 10, 3), "ac ");
  EXPECT_EQ(std_getchar(), 'c');
  EXPECT_EQ(std_getchar(), '\n');
  EXPECT_EQ(std_getchar(), 'z');
  EXPECT_EQ(std_getchar(), '\n');
  EXPECT_TRUE(script_done());
}

// ---- keys ----
TEST_F(Console, KeysExtendedKeysAndPutBack) {
  EXPECT_EQ(console_kbhit(), 0);
  script_key('q');
  script_scan(SCAN_PAGE_DOWN);
  EXPECT_EQ(console_kbhit(), 1);
  EXPECT_EQ(console_getch(), 'q');
  EXPECT_EQ(console_getch(), 0);
  EXPECT_EQ(console_ungetch('x'), 'x');
  EXPECT_EQ(console_getch(), 'x') << "a key put back is the next one read";
  EXPECT_EQ(console_getch(), SCAN_PAGE_DOWN);
  EXPECT_TRUE(script_done());
}

TEST_F(Console, ShiftStateGoesWithEachKey) {
  script_key('a');
  script_shift_state(SHIFT_NUM_LOCK | SHIFT_CTRL);
  script_key('b');
  script_shift_state(SHIFT_NUM_LOCK);
  script_key('c');
  const struct { int key; uint8_t state; } expected[] = {
      {'a', SHIFT_NUM_LOCK}, {'b', SHIFT_NUM_LOCK | SHIFT_CTRL}, {'c', SHIFT_NUM_LOCK}};
  for (const auto& e : expected) {
    ASSERT_EQ(console_kbhit(), 1);
    EXPECT_EQ(console_shift_state(), e.state);
    EXPECT_EQ(console_getch(), e.key);
  }
}

bool gate_open = false;
bool gate() { return gate_open; }

TEST_F(Console, GateHoldsKeysBack) {
  gate_open = false;
  script_gate(gate);
  script_scan(SCAN_F2);
  EXPECT_EQ(console_kbhit(), 0);
  gate_open = true;
  EXPECT_EQ(console_kbhit(), 1);
  gate_open = false;
  EXPECT_EQ(console_getch(), 0);
  EXPECT_EQ(console_getch(), SCAN_F2) << "an extended key is never split by the gate";
}

TEST(ConsoleDeath, WaitingAfterTheScriptRanOutFailsWithTheScreen) {
  EXPECT_DEATH(
      {
        scripted_console_start(80, 25);
        script_idle_limit(50);
        console_puts("LAST SCREEN");
        script_key('a');
        console_getch();
        console_getch();
      },
      "after the script ran out(.|\n)*LAST SCREEN");
}

// ---- formatted input ----
struct ScanCase {
  const char* format;
  const char* typed;
  long value;        // what the field holds
  int assigned;
  int next_key;      // the key read after the field, -1 for none
  const char* echo;  // what the screen shows from column 1
};

class Scan : public Console, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(Scan, ReadsByTheCLibraryRules) {
  const ScanCase& c = GetParam();
  console_set_attribute(0x6E);
  console_gotoxy(1, 5);
  script_text(c.typed);
  long value = -12345;
  int assigned;
  std::string f = c.format;
  if (f == "%8lx") {
    unsigned long v = 0xDEAD;
    assigned = console_scanf(c.format, &v);
    value = assigned ? static_cast<long>(v) : -12345;
  } else if (f == "%x") {
    unsigned v = 0xDEAD;
    assigned = console_scanf(c.format, &v);
    value = assigned ? static_cast<long>(v) : -12345;
  } else if (f == "%ld") {
    long v = 0;
    assigned = console_scanf(c.format, &v);
    value = assigned ? v : -12345;
  } else {
    char ch = 0;
    assigned = console_scanf(c.format, &ch);
    value = assigned ? static_cast<unsigned char>(ch) : -12345;
  }
  EXPECT_EQ(assigned, c.assigned);
  if (c.assigned) {
    EXPECT_EQ(value, c.value);
  }
  std::string echo = c.echo;
  EXPECT_EQ(screen_text(1, 5, static_cast<int>(echo.size()) + 1), echo + " ");
  if (!echo.empty()) {
    EXPECT_EQ(cell_attribute(1, 5), 0x6Eu) << "echo in the current attribute";
  }
  if (c.next_key >= 0) {
    ASSERT_EQ(console_kbhit(), 1);
    EXPECT_EQ(console_getch(), c.next_key);
  } else {
    EXPECT_TRUE(script_done());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Scan,
    ::testing::Values(
        ScanCase{"%8lx", "400\r", 0x400, 1, '\r', "400"},
        ScanCase{"%8lx", "\r  \r1aB\r", 0x1AB, 1, '\r', "  1aB"},
        ScanCase{"%8lx", "123456789", 0x12345678, 1, '9', "12345678"},
        ScanCase{"%8lx", "ffffffff\r", 0xFFFFFFFF, 1, '\r', "ffffffff"},
        ScanCase{"%8lx", "0x12345678", 0x123456, 1, '7', "0x123456"},
        ScanCase{"%8lx", "g", 0, 0, 'g', ""},
        ScanCase{"%8lx", "\x1b", 0, 0, 27, ""},
        ScanCase{"%x", "ab\r", 0xAB, 1, '\r', "ab"},
        ScanCase{"%ld", "-25\r", -25, 1, '\r', "-25"},
        ScanCase{"%ld", "+7x", 7, 1, 'x', "+7"},
        ScanCase{"%ld", "-x", 0, 0, 'x', "-"},
        ScanCase{"%c", "\r", '\r', 1, -1, ""},
        ScanCase{"%c", " ", ' ', 1, -1, " "},
        ScanCase{"%c", "7", '7', 1, -1, "7"}),
    [](const ::testing::TestParamInfo<ScanCase>& p) { return "case" + std::to_string(p.index); });

TEST_F(Console, ScanfWordIsBounded) {
  console_gotoxy(1, 5);
  char word[32] = {};
  script_text("  name.s19 rest\r");
  EXPECT_EQ(console_scanf("%s", word), 1);
  EXPECT_STREQ(word, "name.s19");
  EXPECT_EQ(console_getch(), ' ');
  EXPECT_EQ(console_scanf("%s", word), 1);
  EXPECT_STREQ(word, "rest");

  char small[6] = {};
  script_text("abcdefgh\r");
  EXPECT_EQ(console_scanf("%5s", small), 1);
  EXPECT_STREQ(small, "abcde");
  EXPECT_EQ(console_getch(), 'f');
  EXPECT_EQ(console_scanf("%s", word), 1);

  std::string long_word(40, 'w');
  script_text(long_word.c_str());
  EXPECT_EQ(console_scanf("%s", word), 1);
  EXPECT_EQ(std::string(word), std::string(31, 'w')) << "a plain %s stops at 31 characters";
}

// ---- the PC/AT keyboard and colours ----
TEST(PcatKeys, TerminalKeysBecomeBiosCodes) {
  struct Case { KeyEvent event; std::vector<int> codes; uint8_t state; };
  const Case cases[] = {
      {{KEY_CHAR, 'q', false, false, false}, {'q'}, 0x20},
      {{KEY_CHAR, 27, false, false, false}, {27}, 0x20},
      {{KEY_FUNCTION, 1, false, false, false}, {0, 0x3B}, 0x20},
      {{KEY_FUNCTION, 4, false, false, false}, {0, 0x3E}, 0x20},
      {{KEY_FUNCTION, 1, true, false, false}, {0, 0x54}, 0x22},
      {{KEY_FUNCTION, 2, false, true, false}, {0, 0x5F}, 0x24},
      {{KEY_FUNCTION, 12, false, false, true}, {0, 0x8C}, 0x28},
      {{KEY_UP_ARROW, 0, false, false, false}, {0, 0x48}, 0x20},
      {{KEY_DOWN_ARROW, 0, false, false, false}, {0, 0x50}, 0x20},
      {{KEY_LEFT_ARROW, 0, false, false, false}, {0, 0x4B}, 0x20},
      {{KEY_RIGHT_ARROW, 0, false, false, false}, {0, 0x4D}, 0x20},
      {{KEY_PAGE_UP, 0, false, false, false}, {0, 0x49}, 0x20},
      {{KEY_PAGE_DOWN, 0, false, false, false}, {0, 0x51}, 0x20},
      {{KEY_END_KEY, 0, false, false, false}, {0, 0x4F}, 0x20},
      {{KEY_UP_ARROW, 0, true, false, false}, {0, 0x48}, 0x22},
      {{KEY_RIGHT_ARROW, 0, false, true, false}, {0, 0x4D}, 0x24},
      {{KEY_CHAR, 'x', false, false, true}, {0, 0x2D}, 0x28},
      {{KEY_CHAR, 1, false, true, false}, {1}, 0x24},
  };
  for (const Case& c : cases) {
    scripted_console_start(80, 25);
    console_key_event(c.event);
    std::vector<int> got;
    while (console_key_waiting()) {
      EXPECT_EQ(console_shift_state(), c.state) << "kind " << c.event.kind << " code " << c.event.code;
      got.push_back(console_getch());
    }
    EXPECT_EQ(got, c.codes) << "kind " << c.event.kind << " code " << c.event.code;
  }
}

TEST(PcatStyle, LowNibbleForegroundHighNibbleBrightBackground) {
  CellStyle s = pcat_attribute_style(0x8F);
  EXPECT_EQ(s.foreground, 15);
  EXPECT_EQ(s.background, 8);
  EXPECT_FALSE(s.blink);
  s = pcat_attribute_style(0x6E);
  EXPECT_EQ(s.foreground, 14);
  EXPECT_EQ(s.background, 6);
}

}  // namespace
