// What the tests that drive real programs share: running a shell command for
// its output, and a tmux session of their own in which a program runs in a
// real terminal, takes keys from send-keys and is read back with capture-pane.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

inline std::string run_command(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

// One tmux server per session object, on a socket of its own, killed at the
// end; every wait is bounded.
class TmuxSession {
 public:
  explicit TmuxSession(const std::string& name) {
    static int serial = 0;
    socket_ = name + "-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  }
  ~TmuxSession() { tmux("kill-server"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  static bool available() { return !run_command("command -v tmux").empty(); }

  // Starts the shell command in a detached pane of the given size.
  void start(const std::string& command, int columns = 80, int rows = 25) {
    tmux("new-session -d -s main -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
         quoted(command));
  }
  std::string tmux(const std::string& args) const {
    return run_command("env LANG=C.UTF-8 tmux -u -L " + socket_ + " -f /dev/null " + args + " 2>&1");
  }
  void keys(const std::string& names) const { tmux("send-keys -t main " + names); }
  std::string pane(bool escapes = false) const {
    return tmux(std::string("capture-pane -p -t main") + (escapes ? " -e" : ""));
  }
  // Polls the pane until the text shows (or, with present false, is gone).
  bool wait_for(const std::string& text, bool present = true, int seconds = 30) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if ((pane().find(text) != std::string::npos) == present) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  const std::string& socket() const { return socket_; }

 private:
  static std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }
  std::string socket_;
};
