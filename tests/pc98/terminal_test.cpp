// dbg68n98 in a real terminal (tmux) on the built-in board: the terminal's
// keys reach the main loop as the PC-9801's key codes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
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

void start(const std::string& script) {
  shell(Tmux + " -f /dev/null new-session -d -s main -x 80 -y 25 \"sh " + script + "\"");
}

TEST(Pc98TerminalTest, TheTerminalsKeysActAsThePc9801sKeys) {
  const std::string program = DBG68_BINARY_DIR "/dbg68n98";
  if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << program;
  if (shell("command -v tmux").empty()) GTEST_SKIP() << "no tmux";
  Session session;
  const std::string script = "/tmp/dbg68n98-test-" + std::to_string(getpid()) + ".sh";
  std::ofstream(script) << "env -u DBG68_RS232C -u DBG68_BOARD_BPS TERM=xterm-256color " << program
                        << "\necho EXIT-STATUS=$?\nsleep 60\n";
  start(script);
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
  unlink(script.c_str());
}

// DBG68_RS232C names the serial device: here the pseudo-terminal of
// kestrel-sim, the board in a process of its own.
TEST(Pc98TerminalTest, TalksToTheBoardOnTheSerialDeviceItIsGiven) {
  const std::string program = DBG68_BINARY_DIR "/dbg68n98", sim = DBG68_BINARY_DIR "/kestrel-sim";
  if (access(program.c_str(), X_OK) != 0 || access(sim.c_str(), X_OK) != 0) GTEST_SKIP() << "not built";
  if (shell("command -v tmux").empty()) GTEST_SKIP() << "no tmux";
  Session session;
  const std::string base = "/tmp/dbg68n98-pty-" + std::to_string(getpid());
  std::ofstream(base + ".sh") << sim << " > " << base << ".path &\n"
                              << "sim=$!\n"
                              << "while [ ! -s " << base << ".path ]; do sleep 0.1; done\n"
                              << "DBG68_RS232C=$(head -n 1 " << base << ".path) TERM=xterm-256color " << program
                              << "\necho EXIT-STATUS=$?\nkill $sim\nsleep 60\n";
  start(base + ".sh");
  ASSERT_TRUE(shows("[Esc]")) << pane();
  keys("Space");
  ASSERT_TRUE(shows("HELP[End]")) << pane();
  ASSERT_TRUE(shows("LEA.L     $2000,A0")) << pane();   // the board's program, read over the device
  keys("q");
  ASSERT_TRUE(shows("EXIT-STATUS=1")) << pane();
  unlink((base + ".sh").c_str());
  unlink((base + ".path").c_str());
}

TEST(Pc98TerminalTest, ADeviceThatCannotBeOpenedEndsWithStatusOneAndAMessage) {
  const std::string program = DBG68_BINARY_DIR "/dbg68n98";
  if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << program;
  const std::string out =
      shell("DBG68_RS232C=/nonexistent/tty " + program + " </dev/null 2>&1; echo EXIT-STATUS=$?");
  EXPECT_NE(out.find("/nonexistent/tty"), std::string::npos) << out;
  EXPECT_NE(out.find("EXIT-STATUS=1"), std::string::npos) << out;
}

}  // namespace
