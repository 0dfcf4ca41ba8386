// The real program in a real terminal: dbg68at in tmux on the built-in
// board, driven with keys as a user types them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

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

class ProgramInTmux : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(access(program_.c_str(), X_OK), 0) << program_;
    ASSERT_TRUE(TmuxSession::available()) << "tmux is part of the test set-up";
    // The shell outlives a Ctrl-C that ends the program (its trap is no
    // SIG_IGN the program would inherit).
    tmux_.start("trap true INT; env -u DBG68_COM2 -u DBG68_BOARD_BPS TERM=tmux-256color " + program_ +
                "; echo EXIT-STATUS=$?; stty -a | grep -o -w -e -isig -e isig; sleep 60");
    ASSERT_TRUE(tmux_.wait_for("[Esc]")) << tmux_.pane();
    tmux_.keys("Space");
    ASSERT_TRUE(tmux_.wait_for("HELP[End]")) << tmux_.pane();
    ASSERT_TRUE(tmux_.wait_for("400:")) << tmux_.pane();
  }
  std::string program_ = DBG68_BINARY_DIR "/dbg68at";
  TmuxSession tmux_{"dbg68at-console-test"};
};

// The notice comes when the terminal is made too small and the command
// screen comes back when it fits, both without a key.
TEST_F(ProgramInTmux, AResizeRepaintsWithoutAKey)
{
  tmux_.tmux("resize-window -x 78 -y 25");
  ASSERT_TRUE(tmux_.wait_for("needs at least 80 x 25")) << tmux_.pane();
  EXPECT_EQ(tmux_.pane().find("HELP[End]"), std::string::npos) << tmux_.pane();
  tmux_.tmux("resize-window -x 80 -y 25");
  ASSERT_TRUE(tmux_.wait_for("HELP[End]")) << tmux_.pane();
  EXPECT_NE(tmux_.pane().find("400:"), std::string::npos) << tmux_.pane();
  EXPECT_EQ(tmux_.pane().find("needs at least"), std::string::npos) << tmux_.pane();
  tmux_.keys("q");
  ASSERT_TRUE(tmux_.wait_for("EXIT-STATUS=1")) << tmux_.pane();
}

// In terminal mode Ctrl-C is the monitor's, and what the screen shows is the
// monitor's line, also when Backspaces are typed ahead of the echo. Outside
// it Ctrl-C ends the program and gives the terminal back.
TEST_F(ProgramInTmux, CtrlCAndBackspaceInTerminalMode)
{
  tmux_.keys("F4");
  ASSERT_TRUE(tmux_.wait_for("mon start")) << tmux_.pane();
  tmux_.keys("Enter");
  ASSERT_TRUE(tmux_.wait_for("KESTREL>")) << tmux_.pane();
  tmux_.keys("C-c");
  tmux_.keys("x y z BSpace BSpace");   // one burst
  ASSERT_TRUE(tmux_.wait_for("KESTREL>x")) << tmux_.pane();
  tmux_.keys("d Space 4 0 0 Enter");
  ASSERT_TRUE(tmux_.wait_for("KESTREL>xd 400")) << tmux_.pane();
  ASSERT_TRUE(tmux_.wait_for("?")) << "the monitor knows no command xd\n" << tmux_.pane();
  EXPECT_EQ(tmux_.pane().find("KESTRE\n"), std::string::npos) << tmux_.pane();
  EXPECT_EQ(tmux_.pane().find("KESTRExyz"), std::string::npos) << tmux_.pane();
  tmux_.keys("Escape");
  ASSERT_TRUE(tmux_.wait_for("HELP[End]")) << tmux_.pane();
  tmux_.keys("C-c");
  ASSERT_TRUE(tmux_.wait_for("EXIT-STATUS=130")) << tmux_.pane();
  ASSERT_TRUE(tmux_.wait_for("\nisig")) << "the terminal's signals are back\n" << tmux_.pane();
}

// Entries in the real terminal, as a user met their faults: `q` inside a
// breakpoint entry, a digit taken back with Backspace, a katakana character
// on the command screen (its second byte is that of `q`), and the byte 0x7F
// in the dump.
TEST_F(ProgramInTmux, EntriesKeepTheirKeysAndTheDumpShowsDel)
{
  TmuxSession& tmux = tmux_;

  tmux.keys("Left Right Space");   // BP0
  tmux.keys("q 1 2 BSpace 3 Enter");
  ASSERT_TRUE(tmux.wait_for("BP013      ")) << tmux.pane();
  tmux.keys("-l \xe3\x83\x92");   // ヒ
  tmux.keys("Left Left Left Left Left Right Right Space");   // memory set
  ASSERT_TRUE(tmux.wait_for(" address ")) << tmux.pane();
  tmux.keys("1 0 0 0 Enter 7 f");
  ASSERT_TRUE(tmux.wait_for("address     1001")) << tmux.pane();
  tmux.keys("Escape");
  ASSERT_TRUE(tmux.wait_for("fill memory")) << tmux.pane();
  tmux.keys("Right Right Right Right Right Right Right Right Space");   // DUMP
  tmux.keys("1 0 0 0 Enter");
  ASSERT_TRUE(tmux.wait_for("1000       7f")) << tmux.pane();
  EXPECT_NE(tmux.pane().find("\u2302"), std::string::npos) << tmux.pane();
  EXPECT_EQ(tmux.pane().find("EXIT-STATUS"), std::string::npos) << tmux.pane();

  tmux.keys("q");
  ASSERT_TRUE(tmux.wait_for("EXIT-STATUS=1")) << tmux.pane();
}

// Page keys typed in one burst, while the pages of the first are still on
// their way over a paced line, are all acted on: four down and three up end
// one page down.
TEST(TerminalTest, PageKeysInABurstAreAllTaken)
{
  std::string program = DBG68_BINARY_DIR "/dbg68at";
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
  ASSERT_TRUE(TmuxSession::available()) << "tmux is part of the test set-up";
  TmuxSession tmux("dbg68at-burst");
  tmux.start("env -u DBG68_COM2 DBG68_BOARD_BPS=19200 TERM=tmux-256color " + program +
             "; echo EXIT-STATUS=$?; sleep 60");
  ASSERT_TRUE(tmux.wait_for("[Esc]")) << tmux.pane();
  tmux.keys("Space");
  ASSERT_TRUE(tmux.wait_for("DIS      400")) << tmux.pane();
  auto first_line = [&tmux] { return tmux.pane().substr(0, 5); };
  ASSERT_EQ(first_line(), "400: ") << tmux.pane();

  tmux.keys("PageDown PageDown PageDown PageDown PageUp PageUp PageUp");
  tmux.keys("End");   // the help screen, once every page key before it is done
  ASSERT_TRUE(tmux.wait_for("push Enter key", true, 60)) << tmux.pane();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.wait_for("HELP[End]", true, 60)) << tmux.pane();
  ASSERT_TRUE(tmux.wait_for("DIS      44a", true, 60)) << tmux.pane();
  EXPECT_EQ(first_line(), "44A: ") << tmux.pane();

  tmux.keys("q");
  ASSERT_TRUE(tmux.wait_for("EXIT-STATUS=1")) << tmux.pane();
}

// A board line that goes and comes back while the command screen waits for
// a key is said at once, without a key: kestrel-sim stands for the adapter,
// named through a link as /dev/serial/by-id names one.
struct IdleLineCase {
  const char* program;
  const char* variable;   // the program's serial device
};
void PrintTo(const IdleLineCase& c, std::ostream* os) { *os << c.program; }
class IdleLine : public ::testing::TestWithParam<IdleLineCase> {
 protected:
  void SetUp() override
  {
    program_ = std::string(DBG68_BINARY_DIR) + "/" + GetParam().program;
    ASSERT_EQ(access(program_.c_str(), X_OK), 0) << program_;
    ASSERT_TRUE(TmuxSession::available()) << "tmux is part of the test set-up";
    char directory[] = "/tmp/dbg68-idle-line-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    dir_ = directory;
    link_ = dir_ + "/ttyBOARD";
  }
  void TearDown() override
  {
    for (const std::string& pid : boards_) run_command("kill " + pid + " 2>/dev/null");
    if (!dir_.empty()) run_command("rm -rf " + dir_);
  }
  // A board in the background, and the link to its terminal once it has
  // said where that is.
  void plug_in_board()
  {
    const std::string out = dir_ + "/board" + std::to_string(boards_.size());
    const std::string pid = run_command(std::string(DBG68_BINARY_DIR) + "/kestrel-sim > " + out + " 2>&1 & echo $!");
    boards_.push_back(pid.substr(0, pid.find('\n')));
    for (int look = 0; look < 600 && run_command("cat " + out).find('\n') == std::string::npos; ++look)
      usleep(50000);
    const std::string path = run_command("head -n 1 " + out);
    run_command("ln -sfn " + path.substr(0, path.find('\n')) + " " + link_);
  }
  void unplug_board() { run_command("rm -f " + link_ + "; kill " + boards_.back()); }

  std::string program_, dir_, link_;
  std::vector<std::string> boards_;
};

TEST_P(IdleLine, GoingAndComingBackIsSaidWithoutAKey)
{
  plug_in_board();
  TmuxSession tmux("dbg68-idle-line");
  tmux.start(std::string("env -u DBG68_BOARD_BPS ") + GetParam().variable + "=" + link_ + " TERM=tmux-256color " + program_ +
             "; echo EXIT-STATUS=$?; sleep 60");
  ASSERT_TRUE(tmux.wait_for("[Esc]")) << tmux.pane();
  tmux.keys("Space");
  ASSERT_TRUE(tmux.wait_for("HELP[End]")) << tmux.pane();
  ASSERT_TRUE(tmux.wait_for("400:")) << tmux.pane();

  unplug_board();
  EXPECT_TRUE(tmux.wait_for("\u56de\u7dda\u304c\u5207\u308c\u3066\u3044\u307e\u3059")) << tmux.pane();   // 回線が切れています
  plug_in_board();
  EXPECT_TRUE(tmux.wait_for("\u56de\u7dda\u304c\u623b\u308a\u307e\u3057\u305f")) << tmux.pane();   // 回線が戻りました

  tmux.keys("q");
  EXPECT_TRUE(tmux.wait_for("EXIT-STATUS=1")) << tmux.pane();
}

INSTANTIATE_TEST_SUITE_P(Programs, IdleLine,
                         ::testing::Values(IdleLineCase{"dbg68at", "DBG68_COM2"}, IdleLineCase{"dbg68n98", "DBG68_RS232C"}),
                         [](const ::testing::TestParamInfo<IdleLineCase>& i) { return std::string(i.param.program); });

}  // namespace
