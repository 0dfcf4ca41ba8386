// The board behind the line (its own thread, two queues) and kestrel-sim on a
// real pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/line/line_board.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto BOUND = std::chrono::seconds(20);   // no step takes near this

// Collects what the board sends until `until` holds or the bound passes.
template <typename Done>
std::string collect(Done until) {
  std::string got;
  auto deadline = Clock::now() + BOUND;
  while (Clock::now() < deadline && !until(got)) {
    pollfd p = {board_line_wait_fd(), POLLIN, 0};
    poll(&p, 1, 5);
    uint8_t b;
    while (board_line_get(&b)) got += char(b);
  }
  return got;
}

bool wait_idle() {
  auto deadline = Clock::now() + BOUND;
  while (Clock::now() < deadline) {
    if (board_line_idle()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void put(const std::string& bytes) {
  for (char ch : bytes) board_line_put(uint8_t(ch));
}

std::string go_block(uint32_t address) {
  std::string block(32, '\0');
  block[3] = 3;
  for (int i = 0; i < 4; i++) block[4 + i] = char(address >> (24 - 8 * i));
  return block;
}

// Unpaced, and paced at a line speed that keeps the test short.
class BoardLine : public ::testing::TestWithParam<unsigned> {};

TEST_P(BoardLine, ExchangesAndAbandonThroughTheQueues) {
  ASSERT_TRUE(board_line_open(GetParam()));
  EXPECT_GE(board_line_wait_fd(), 0);
  put("\r");   // the banner came when the board started, perhaps in an earlier case
  std::string prompt =
      collect([](const std::string& s) { return !s.empty() && s.back() == '>' && board_line_idle(); });
  ASSERT_FALSE(prompt.empty());
  ASSERT_EQ(prompt.back(), '>');
  EXPECT_TRUE(wait_idle());

  put("bms 400\r");
  EXPECT_FALSE(board_line_idle());
  std::string page = collect([](const std::string& s) {
    size_t at = s.find('@');
    return at != std::string::npos && s.size() > at + 257 && s.back() == '>';
  });
  size_t at = page.find('@');
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(uint8_t(page[at + 1]), 0x41);
  EXPECT_TRUE(wait_idle());

  // An endless loop, started with "go", is stopped by '.'.
  put("bmr 6000\r@");
  collect([](const std::string& s) { return s.find('@') != std::string::npos; });
  std::string loop = std::string("\x60\xFE", 2) + std::string(254, '\0');   // bra.s *
  put(loop);
  collect([](const std::string& s) { return !s.empty() && s.back() == '>'; });
  put("mesr 80F8C\r@");
  collect([](const std::string& s) { return s.find('@') != std::string::npos; });
  put(go_block(0x6000));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(board_line_idle()) << "a program is running";
  put(".");
  std::string stop = collect([](const std::string& s) { return !s.empty() && s.back() == '>'; });
  EXPECT_NE(stop.find("abandoned"), std::string::npos) << stop;
  EXPECT_TRUE(wait_idle());
  board_line_close();
}

INSTANTIATE_TEST_SUITE_P(Speeds, BoardLine, ::testing::Values(0u, 115200u));

// Closing the line is pulling the cable: the board, its memory and a program
// running on it are still there when the line is opened again.
TEST(BoardLineClose, TheBoardOutlivesTheLine) {
  ASSERT_TRUE(board_line_open(0));
  put("bmr 6000\r@");
  collect([](const std::string& s) { return s.find('@') != std::string::npos; });
  put(std::string("\x60\xFE", 2) + std::string(254, '\x5A'));   // bra.s *
  collect([](const std::string& s) { return !s.empty() && s.back() == '>'; });
  put("mesr 80F8C\r@");
  collect([](const std::string& s) { return s.find('@') != std::string::npos; });
  put(go_block(0x6000));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  board_line_close();
  EXPECT_EQ(board_line_wait_fd(), -1);

  ASSERT_TRUE(board_line_open(0));
  EXPECT_FALSE(board_line_idle()) << "still running";
  put(".");
  std::string stop = collect([](const std::string& s) { return !s.empty() && s.back() == '>'; });
  EXPECT_NE(stop.find("abandoned, PC 00006000"), std::string::npos) << stop;
  EXPECT_EQ(stop.find("KESTREL monitor"), std::string::npos) << "no new banner";
  put("bms 6000\r");
  std::string page = collect([](const std::string& s) {
    size_t at = s.find('@');
    return at != std::string::npos && s.size() > at + 257 && s.back() == '>';
  });
  size_t at = page.find('@');
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(page.substr(at + 3, 254), std::string(254, '\x5A'));
  board_line_close();
}

// A host that goes away in the middle of a page write (100 of its 256 bytes
// sent): the board drops the transfer by itself, and what the next session
// sends is taken as commands, never stored as data.
TEST(BoardLineClose, AHostGoneInTheMiddleOfAPageWriteLeavesMemoryAsItWas) {
  ASSERT_TRUE(board_line_open(0));
  put("bmr 3000\r@");
  collect([](const std::string& s) { return s.find('@') != std::string::npos; });
  put(std::string(100, '\x77'));
  board_line_close();

  ASSERT_TRUE(board_line_open(0));
  // The board's own clock brings it back to its prompt, with nobody sending.
  std::string said = collect([](const std::string& s) { return !s.empty() && s.back() == '>'; });
  EXPECT_NE(said.find("timed out"), std::string::npos) << said;
  put("bms 3000\r");
  std::string page = collect([](const std::string& s) {
    size_t at = s.find('@');
    return at != std::string::npos && s.size() > at + 257 && s.back() == '>';
  });
  size_t at = page.find('@');
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(page.substr(at + 1, 256).find('\x77'), std::string::npos) << "nothing of the write was stored";
  board_line_close();
}

// kestrel-sim: start it, open the path it prints, and talk to the monitor.
TEST(KestrelSim, ServesTheMonitorOnAPseudoTerminal) {
  std::string program = std::string(DBG68_BINARY_DIR) + "/kestrel-sim";
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execl(program.c_str(), "kestrel-sim", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string path;
  auto deadline = Clock::now() + BOUND;
  while (Clock::now() < deadline && path.find('\n') == std::string::npos) {
    pollfd p = {out[0], POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buffer[256];
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      path.append(buffer, size_t(n));
    }
  }
  ASSERT_NE(path.find('\n'), std::string::npos) << "no path printed";
  path.resize(path.find('\n'));
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0) << path;
  termios raw;
  tcgetattr(fd, &raw);
  cfmakeraw(&raw);
  tcsetattr(fd, TCSANOW, &raw);
  auto exchange = [&](const std::string& send, size_t need_after_at) {
    if (write(fd, send.data(), send.size()) != ssize_t(send.size())) return std::string();
    std::string got;
    auto until = Clock::now() + BOUND;
    while (Clock::now() < until) {
      size_t at = got.find('@');
      bool complete = !got.empty() && got.back() == '>' &&
                      (need_after_at == 0 || (at != std::string::npos && got.size() > at + need_after_at));
      if (complete) break;
      pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char buffer[512];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) got.append(buffer, size_t(n));
      }
    }
    return got;
  };
  EXPECT_EQ(exchange("\r", 0).back(), '>');
  std::string page = exchange("bms FFFF0000\r", 257);
  size_t at = page.find('@');
  ASSERT_NE(at, std::string::npos) << page;
  EXPECT_EQ(page.substr(at + 9, 7), "KESTREL");
  close(fd);
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(out[0]);
}

TEST(KestrelSim, HelpTellsHowToPointTheDebuggerAtIt) {
  std::string command = std::string(DBG68_BINARY_DIR) + "/kestrel-sim --help";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string text;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
  EXPECT_EQ(pclose(p), 0);
  EXPECT_NE(text.find("DBG68_COM2=<path> dbg68at"), std::string::npos);
  EXPECT_NE(text.find("DBG68_RS232C=<path> dbg68n98"), std::string::npos);
}

}  // namespace
