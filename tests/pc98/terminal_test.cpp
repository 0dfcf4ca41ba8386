// dbg68n98 in a real terminal (tmux) on the built-in board: the terminal's
// keys reach the main loop as the PC-9801's key codes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

std::string shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

const std::string Tmux = "tmux -L dbg68n98-test-" + std::to_string(getpid());

std::string pane() { return shell(Tmux + " capture-pane -p -t main"); }
void keys(const std::string& names) { shell(Tmux + " send-keys -t main " + names); }

bool shows(const std::string& text, bool present = true) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    if ((pane().find(text) != std::string::npos) == present) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

struct Session {
  ~Session() { shell(Tmux + " kill-server 2>/dev/null"); }
};

TEST(Pc98TerminalTest, TheTerminalsKeysActAsThePc9801sKeys) {
  const std::string program = DBG68_BINARY_DIR "/dbg68n98";
  if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << program;
  if (shell("command -v tmux").empty()) GTEST_SKIP() << "no tmux";
  Session session;
  shell(Tmux + " -f /dev/null new-session -d -s main -x 80 -y 25 \"env -u DBG68_RS232C -u DBG68_BOARD_BPS "
               "TERM=xterm-256color " + program + "; echo EXIT-STATUS=\\$?; sleep 60\"");
  ASSERT_TRUE(shows("[Esc]")) << pane();
  EXPECT_EQ(pane().find("com2"), std::string::npos) << pane();

  keys("Space");
  ASSERT_TRUE(shows("HELP[End]")) << pane();
  ASSERT_TRUE(shows("400:")) << pane();

  keys("End");   // HELP
  ASSERT_TRUE(shows("push Return key")) << pane();
  keys("x");     // any key ends the help screen
  ASSERT_TRUE(shows("HELP[End]")) << pane();

  keys("PageDown");   // ROLL DOWN: the next page
  ASSERT_TRUE(shows("400:", false)) << pane();
  keys("PageUp");     // ROLL UP: back
  ASSERT_TRUE(shows("400:")) << pane();

  keys("F1");   // f.1: the full disassembly
  ASSERT_TRUE(shows("HELP[End]", false)) << pane();
  keys("F3");
  ASSERT_TRUE(shows("HELP[End]")) << pane();

  keys("q");
  ASSERT_TRUE(shows("EXIT-STATUS=1")) << pane();
}

}  // namespace
