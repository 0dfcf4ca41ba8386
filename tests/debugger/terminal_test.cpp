// The real program in a real terminal: dbg68at in tmux on the built-in
// board, driven with keys as a user types them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

std::string run(const std::string& command)
{
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

class TmuxSession {
 public:
  TmuxSession() : socket_("dbg68-debugger-test-" + std::to_string(getpid())) {}
  ~TmuxSession() { run(tmux() + " kill-server 2>/dev/null"); }

  bool start(const std::string& program)
  {
    std::string command = "env -u DBG68_COM2 -u DBG68_BOARD_BPS TERM=tmux-256color " + program +
                          "; echo EXIT-STATUS=\\$?; sleep 60";
    run(tmux() + " -f /dev/null new-session -d -s main -x 80 -y 25 \"" + command + "\"");
    return run(tmux() + " list-sessions 2>/dev/null").find("main") != std::string::npos;
  }
  void keys(const std::string& keys) { run(tmux() + " send-keys -t main " + keys); }
  std::string pane() { return run(tmux() + " capture-pane -p -t main"); }

  // Polls the pane until the text shows (true) or the time is up (false).
  bool wait_for(const std::string& text, bool present = true, int seconds = 30)
  {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if ((pane().find(text) != std::string::npos) == present) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  std::string tmux() const { return "tmux -L " + socket_; }
  std::string socket_;
};

TEST(TerminalTest, AUserStartsLooksAroundAndQuits)
{
  std::string program = DBG68_BINARY_DIR "/dbg68at";
  if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << program;
  if (run("command -v tmux").empty()) GTEST_SKIP() << "no tmux";
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start(program));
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
