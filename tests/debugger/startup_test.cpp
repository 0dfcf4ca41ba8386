// Start-up in its order, the COM2 check, ESC at the readiness prompt, the
// shift-state test of the key dispatch, and `q`.
#include <gtest/gtest.h>

#include "platform/console/console.h"
#include "platform/console/scripted_console.h"
#include "platform/dos/dos.h"
#include "program.h"
#include "src/state/screen_state.h"
#include "support/harness.h"

namespace {

using StartupTest = DebuggerTest;

// 画面, タ−ゲットをパソコンの RS232C のチャンネル２に接続していますか
const char* const ScreenLine = "\n\x89\xe6\x96\xca 80 x 25\n";
const char* const ConnectLine =
    "\x83^\x81|\x83Q\x83" "b\x83g\x82\xf0\x83p\x83\\\x83R\x83\x93\x82\xcc RS232C \x82\xcc\x83`\x83\x83\x83\x93"
    "\x83l\x83\x8b\x82Q\x82\xc9\x90\xda\x91\xb1\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x82\xa9\n";

TEST_F(StartupTest, PrintsItsDialogueInOrderAndEndsWithStatusOne)
{
  answer_ready();
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  std::string out = standard_output();
  size_t screen = out.find(ScreenLine);
  size_t port = out.find("\ncom2 : port 2f8\n\n");
  size_t connect = out.find(ConnectLine);
  size_t line = out.find("RS232C : 9600 bps 1 stopbit \xca\xdf\xd8\xc3\xa8 \xc5\xbc\n");   // ﾊﾟﾘﾃｨ ﾅｼ
  ASSERT_NE(screen, std::string::npos) << out;
  ASSERT_NE(port, std::string::npos) << out;
  ASSERT_NE(connect, std::string::npos) << out;
  ASSERT_NE(line, std::string::npos) << out;
  EXPECT_LT(screen, port);
  EXPECT_LT(port, connect);
  EXPECT_LT(connect, line);
  EXPECT_EQ(out.find("\x92\xca\x90M"), std::string::npos);   // no port complaint (通信)
  EXPECT_EQ(cursor_shape(), CURSOR_SOLID);
  EXPECT_TRUE(script_done());
}

TEST_F(StartupTest, EscapeAtTheReadinessPromptEndsBeforeTheLinkOpens)
{
  press(Key::Escape);
  EXPECT_EQ(harness_run(), 1);
  // The abort hint is still on the console; no command screen was painted.
  EXPECT_NE(find_row("[Esc]"), 0) << screen();
  EXPECT_EQ(find_row("HELP[End]"), 0) << screen();
  EXPECT_TRUE(script_done());
}

TEST_F(StartupTest, TheHintIsWrittenInItsColours)
{
  press(Key::Escape);
  harness_run();
  int row = find_row("[Esc]");
  ASSERT_NE(row, 0) << screen();
  std::string text = row_text(row);
  int column = int(text.find("[Esc]")) + 1;
  EXPECT_EQ(attr_at(1, row), 0x08u);
  EXPECT_EQ(attr_at(column, row), 0xE6u);
  EXPECT_EQ(attr_at(column + 5, row), 0x08u);
}

TEST_F(StartupTest, AnotherComTwoAddressEndsAfterOneKey)
{
  poke_word(0x40, 2, 0x3F8);
  answer_ready();
  EXPECT_EQ(harness_run(), 1);
  std::string out = standard_output();
  EXPECT_NE(out.find("\ncom2 : port 3f8\n\n"), std::string::npos) << out;
  // 通信ポ−ト com2 のアドレスが 2F8 と異なるので終了します
  EXPECT_NE(out.find("\x92\xca\x90M\x83|\x81|\x83g com2 \x82\xcc\x83" "A\x83h\x83\x8c\x83X\x82\xaa 2F8 "),
            std::string::npos);
  EXPECT_EQ(out.find(ConnectLine), std::string::npos);
  EXPECT_TRUE(script_done());
}

// The shift-state byte decides whether a key acts: Num Lock on, Scroll Lock
// off, no Shift, Ctrl or Alt; Caps Lock and Insert do not matter.
TEST_F(StartupTest, KeysActOnlyInTheAllowedShiftStates)
{
  static constexpr uint8_t Dropped[] = {
      0, SHIFT_CAPS_LOCK, SHIFT_NUM_LOCK | SHIFT_LEFT, SHIFT_NUM_LOCK | SHIFT_RIGHT,
      SHIFT_NUM_LOCK | SHIFT_CTRL, SHIFT_NUM_LOCK | SHIFT_ALT, SHIFT_NUM_LOCK | SHIFT_SCROLL_LOCK,
  };
  static constexpr uint8_t Allowed[] = {
      SHIFT_NUM_LOCK, SHIFT_NUM_LOCK | SHIFT_CAPS_LOCK, SHIFT_NUM_LOCK | SHIFT_INSERT,
      SHIFT_NUM_LOCK | SHIFT_CAPS_LOCK | SHIFT_INSERT,
  };
  answer_ready();
  for (uint8_t state : Dropped) {
    hold_shift_state(state);
    press(Key::F1);     // would switch to the disassembly screen
    press(Key::Quit);   // would end the program
    hold_shift_state(SHIFT_NUM_LOCK);
    checkpoint([state] { EXPECT_EQ(ScreenState, CommandScreen) << int(state); });
  }
  for (uint8_t state : Allowed) {
    hold_shift_state(state);
    press(Key::F1);
    hold_shift_state(SHIFT_NUM_LOCK);
    checkpoint([state] { EXPECT_EQ(ScreenState, DisassemblyScreen) << int(state); });
    press(Key::F3);
  }
  hold_shift_state(SHIFT_NUM_LOCK | SHIFT_CAPS_LOCK);
  press(Key::Quit);
  EXPECT_EQ(harness_run(), 1);
  EXPECT_TRUE(script_done());
}

}  // namespace
