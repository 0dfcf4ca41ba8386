// dbg68n98 in a real terminal (tmux) on the built-in board: the terminal's
// keys reach the main loop as the PC-9801's key codes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "common/tmux.h"

namespace {

TEST(Pc98TerminalTest, TheTerminalsKeysActAsThePc9801sKeys) {
  const std::string program = DBG68_BINARY_DIR "/dbg68n98";
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
  ASSERT_TRUE(TmuxSession::available()) << "tmux is part of the test set-up";
  TmuxSession tmux("dbg68n98-test");
  const std::string script = "/tmp/dbg68n98-test-" + std::to_string(getpid()) + ".sh";
  std::ofstream(script) << "env -u DBG68_RS232C -u DBG68_BOARD_BPS TERM=xterm-256color " << program
                        << "\necho EXIT-STATUS=$?\nsleep 60\n";
  tmux.start("sh " + script);
  ASSERT_TRUE(tmux.wait_for("[Esc]")) << tmux.pane();
  EXPECT_EQ(tmux.pane().find("com2"), std::string::npos) << tmux.pane();

  tmux.keys("Space");
  ASSERT_TRUE(tmux.wait_for("HELP[End]")) << tmux.pane();
  ASSERT_TRUE(tmux.wait_for("400:")) << tmux.pane();

  tmux.keys("End");   // HELP
  ASSERT_TRUE(tmux.wait_for("push Return key")) << tmux.pane();
  tmux.keys("x");     // any key ends the help screen
  ASSERT_TRUE(tmux.wait_for("HELP[End]")) << tmux.pane();

  tmux.keys("PageDown");   // ROLL DOWN: the next page
  ASSERT_TRUE(tmux.wait_for("400:", false)) << tmux.pane();
  tmux.keys("PageUp");     // ROLL UP: back
  ASSERT_TRUE(tmux.wait_for("400:")) << tmux.pane();

  tmux.keys("F1");   // f.1: the full disassembly
  ASSERT_TRUE(tmux.wait_for("HELP[End]", false)) << tmux.pane();
  tmux.keys("F3");
  ASSERT_TRUE(tmux.wait_for("HELP[End]")) << tmux.pane();

  tmux.keys("q");
  ASSERT_TRUE(tmux.wait_for("EXIT-STATUS=1")) << tmux.pane();
  unlink(script.c_str());
}

// DBG68_RS232C names the serial device: here the pseudo-terminal of
// kestrel-sim, the board in a process of its own.
TEST(Pc98TerminalTest, TalksToTheBoardOnTheSerialDeviceItIsGiven) {
  const std::string program = DBG68_BINARY_DIR "/dbg68n98", sim = DBG68_BINARY_DIR "/kestrel-sim";
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
  ASSERT_EQ(access(sim.c_str(), X_OK), 0) << sim;
  ASSERT_TRUE(TmuxSession::available()) << "tmux is part of the test set-up";
  TmuxSession tmux("dbg68n98-pty-test");
  const std::string base = "/tmp/dbg68n98-pty-" + std::to_string(getpid());
  std::ofstream(base + ".sh") << sim << " > " << base << ".path &\n"
                              << "sim=$!\n"
                              << "while [ ! -s " << base << ".path ]; do sleep 0.1; done\n"
                              << "DBG68_RS232C=$(head -n 1 " << base << ".path) TERM=xterm-256color " << program
                              << "\necho EXIT-STATUS=$?\nkill $sim\nsleep 60\n";
  tmux.start("sh " + base + ".sh");
  ASSERT_TRUE(tmux.wait_for("[Esc]")) << tmux.pane();
  tmux.keys("Space");
  ASSERT_TRUE(tmux.wait_for("HELP[End]")) << tmux.pane();
  ASSERT_TRUE(tmux.wait_for("LEA.L     $2000,A0")) << tmux.pane();   // the board's program, read over the device
  tmux.keys("q");
  ASSERT_TRUE(tmux.wait_for("EXIT-STATUS=1")) << tmux.pane();
  unlink((base + ".sh").c_str());
  unlink((base + ".path").c_str());
}

TEST(Pc98TerminalTest, ADeviceThatCannotBeOpenedEndsWithStatusOneAndAMessage) {
  const std::string program = DBG68_BINARY_DIR "/dbg68n98";
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
  const std::string out =
      run_command("DBG68_RS232C=/nonexistent/tty " + program + " </dev/null 2>&1; echo EXIT-STATUS=$?");
  EXPECT_NE(out.find("/nonexistent/tty"), std::string::npos) << out;
  EXPECT_NE(out.find("EXIT-STATUS=1"), std::string::npos) << out;
}

// The page reads hide the cursor and then ask for the solid one; terminals
// whose "very visible" cursor does not show a hidden one (tmux's and
// screen's types) must still get it back.
class Pc98CursorTest : public ::testing::TestWithParam<const char*> {};

TEST_P(Pc98CursorTest, TheCursorComesBackAfterEachPageRead) {
  const std::string program = DBG68_BINARY_DIR "/dbg68n98";
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
  ASSERT_TRUE(TmuxSession::available()) << "tmux is part of the test set-up";
  TmuxSession tmux("dbg68n98-cursor-test");
  tmux.start(std::string("env -u DBG68_RS232C -u DBG68_BOARD_BPS TERM=") + GetParam() + " " + program +
             "; echo EXIT-STATUS=$?; sleep 60");
  auto cursor_shown = [&tmux] {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      if (tmux.tmux("display -p -t main '#{cursor_flag}'") == "1\n") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  ASSERT_TRUE(tmux.wait_for("[Esc]")) << tmux.pane();
  tmux.keys("Space");
  ASSERT_TRUE(tmux.wait_for("HELP[End]")) << tmux.pane();
  ASSERT_TRUE(tmux.wait_for("400:")) << tmux.pane();
  EXPECT_TRUE(cursor_shown()) << "after the first page reads";
  tmux.keys("PageDown");
  ASSERT_TRUE(tmux.wait_for("400:", false)) << tmux.pane();
  EXPECT_TRUE(cursor_shown()) << "after the next page";
  tmux.keys("q");
  ASSERT_TRUE(tmux.wait_for("EXIT-STATUS=1")) << tmux.pane();
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, Pc98CursorTest,
                         ::testing::Values("tmux-256color", "screen", "screen-256color", "xterm-256color"));

}  // namespace
