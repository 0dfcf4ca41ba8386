// A load in the real program in a real terminal: the file name typed in
// UTF-8, with a blank, reaches the file; the data is then seen in the dump.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "common/tmux.h"

namespace {

TEST(TerminalLoad, AUtf8NameWithABlankLoadsTheFile)
{
  std::string program = DBG68_BINARY_DIR "/dbg68at";
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
  ASSERT_TRUE(TmuxSession::available()) << "tmux is part of the test set-up";
  char pattern[] = "/tmp/dbg68-tload-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string name = "\xe3\x83\xad\xe3\x83\xbc\xe3\x83\x89 1.s19";   // "ロード 1.s19"
  std::ofstream(dir + "/" + name) << "S107100001020304DE\nS9030000FC\n";

  TmuxSession tmux("dbg68at-load-test");
  tmux.start("cd " + dir + " && env -u DBG68_COM2 -u DBG68_BOARD_BPS TERM=tmux-256color " + program +
             "; echo EXIT-STATUS=$?; sleep 60");
  ASSERT_TRUE(tmux.wait_for("[Esc]")) << tmux.pane();
  tmux.keys("Space");
  ASSERT_TRUE(tmux.wait_for("HELP[End]")) << tmux.pane();
  for (int i = 0; i < 8; ++i) tmux.keys("Right");   // s file load
  tmux.keys("Space");
  ASSERT_TRUE(tmux.wait_for("ADDRESS =")) << tmux.pane();
  tmux.keys("0 Enter");
  ASSERT_TRUE(tmux.wait_for("file name")) << tmux.pane();
  tmux.keys("-l '" + name + "'");
  ASSERT_TRUE(tmux.wait_for("\xe3\x83\xad\xe3\x83\xbc\xe3\x83\x89 1.s19")) << tmux.pane();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.wait_for("complete")) << tmux.pane();

  for (int i = 0; i < 3; ++i) tmux.keys("Right");   // h file load, DIS, DUMP
  tmux.keys("Space");
  tmux.keys("1000 Enter");
  ASSERT_TRUE(tmux.wait_for("01 02 03 04")) << tmux.pane();
  tmux.keys("q");
  ASSERT_TRUE(tmux.wait_for("EXIT-STATUS=1")) << tmux.pane();
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
