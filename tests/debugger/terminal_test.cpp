// The real program in a real terminal: dbg68at in tmux on the built-in
// board, driven with keys as a user types them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "common/tmux.h"

namespace {

TEST(TerminalTest, AUserStartsLooksAroundAndQuits)
{
  std::string program = DBG68_BINARY_DIR "/dbg68at";
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
  ASSERT_TRUE(TmuxSession::available()) << "tmux is part of the test set-up";
  TmuxSession tmux("dbg68at-test");
  tmux.start("env -u DBG68_COM2 -u DBG68_BOARD_BPS TERM=tmux-256color " + program +
             "; echo EXIT-STATUS=$?; sleep 60");
  ASSERT_TRUE(tmux.wait_for("[Esc]")) << tmux.pane();
  EXPECT_NE(tmux.pane().find("com2 : port 2f8"), std::string::npos) << tmux.pane();

  tmux.keys("Space");
  ASSERT_TRUE(tmux.wait_for("HELP[End]")) << tmux.pane();
  ASSERT_TRUE(tmux.wait_for("Exit  [q]")) << tmux.pane();
  EXPECT_NE(tmux.pane().find("400:"), std::string::npos) << tmux.pane();

  tmux.keys("F1");   // the full disassembly: the command screen's windows go
  ASSERT_TRUE(tmux.wait_for("HELP[End]", false)) << tmux.pane();
  EXPECT_NE(tmux.pane().find("400:"), std::string::npos) << tmux.pane();

  tmux.keys("F2");
  ASSERT_TRUE(tmux.wait_for("address    +0 +1 +2")) << tmux.pane();

  tmux.keys("End");
  ASSERT_TRUE(tmux.wait_for("push Enter key")) << tmux.pane();
  ASSERT_TRUE(tmux.wait_for("remote debugger VER 1.0")) << tmux.pane();

  tmux.keys("Enter");
  ASSERT_TRUE(tmux.wait_for("push Enter key", false)) << tmux.pane();
  ASSERT_TRUE(tmux.wait_for("address    +0")) << tmux.pane();

  tmux.keys("q");
  ASSERT_TRUE(tmux.wait_for("EXIT-STATUS=1")) << tmux.pane();
}

}  // namespace
