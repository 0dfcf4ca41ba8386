// The line as a host serial device that goes away and comes back, and that is
// given back as it was found however the program ends: kestrel-sim and plain
// pseudo-terminals stand for the serial port.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/console/scripted_console.h"
#include "platform/dos/dos.h"
#include "platform/line/line.h"
#include "platform/pcat/pcat_machine.h"
#include "src/drivers/link_driver.h"
#include "src/link/protocol.h"
#include "src/state/screen_state.h"

namespace {

constexpr const char* VARIABLE = "DBG68_COM2";
// 回線が切れています / 回線が戻りました
const std::string LINE_GONE = "\x89\xf1\x90\xfc\x82\xaa\x90\xd8\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7";
const std::string LINE_BACK = "\x89\xf1\x90\xfc\x82\xaa\x96\xdf\x82\xe8\x82\xdc\x82\xb5\x82\xbd";

// A kestrel-sim of a test's own, ended with it however the test ends: one
// left by a failed assertion holds the test's output open, and ctest waits
// on it until the test's time-out.
struct Sim {
  pid_t pid = -1;
  std::string path;
  Sim() = default;
  Sim(Sim&& other) noexcept : pid(std::exchange(other.pid, -1)), path(std::move(other.path)) {}
  Sim(const Sim&) = delete;
  ~Sim();
};

// kestrel-sim started, with the path of the pseudo-terminal it serves.
Sim start_kestrel_sim()
{
  Sim sim;
  const std::string program = std::string(DBG68_BINARY_DIR) + "/kestrel-sim";
  int out[2];
  if (pipe(out) != 0) return sim;
  sim.pid = fork();
  if (sim.pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execl(program.c_str(), "kestrel-sim", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  while (text.find('\n') == std::string::npos) {
    char buffer[256];
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, size_t(n));
  }
  close(out[0]);
  if (text.find('\n') != std::string::npos) sim.path = text.substr(0, text.find('\n'));
  return sim;
}

void stop_kestrel_sim(Sim* sim)
{
  if (sim->pid <= 0) return;
  kill(sim->pid, SIGTERM);
  int status = 0;
  waitpid(sim->pid, &status, 0);
  sim->pid = -1;
}

Sim::~Sim() { stop_kestrel_sim(this); }

std::string bottom_message(size_t length) { return screen_text(45, 25, int(length)); }

// The device is named through a link, as /dev/serial/by-id names an
// adapter: when kestrel-sim ends the line goes; a new one behind the same
// name is the adapter plugged back.
TEST(HostDevice, APseudoTerminalThatGoesIsReportedAtOnceAndUsedAgainWhenItIsBack)
{
  char directory[] = "/tmp/dbg68-line-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::string name = std::string(directory) + "/ttyKESTREL";
  Sim first = start_kestrel_sim();
  ASSERT_FALSE(first.path.empty());
  ASSERT_EQ(symlink(first.path.c_str(), name.c_str()), 0);
  setenv(VARIABLE, name.c_str(), 1);
  set_real_delay(false);
  ASSERT_TRUE(line_open(VARIABLE));
  pcat_machine_start();
  scripted_console_start(80, 25);
  ScreenSize = {80, 25};
  link_start();
  serial_open();
  ASSERT_EQ(read_page(0xFFFF0000u), 0);

  // The name goes with the adapter: the freed /dev/pts number may at once be
  // another program's terminal, which reopening by name must not take.
  ASSERT_EQ(unlink(name.c_str()), 0);
  stop_kestrel_sim(&first);
  // No key is scripted: the exchange fails by itself.
  EXPECT_EQ(read_page(0x400), 27);
  EXPECT_EQ(bottom_message(LINE_GONE.size()), LINE_GONE) << screen_dump();
  EXPECT_FALSE(serial_line_up());

  Sim second = start_kestrel_sim();
  ASSERT_FALSE(second.path.empty());
  ASSERT_EQ(symlink(second.path.c_str(), name.c_str()), 0);
  while (!serial_line_up()) service_point();   // opened again by its name
  link_new_command();
  EXPECT_EQ(bottom_message(LINE_BACK.size()), LINE_BACK) << screen_dump();
  EXPECT_EQ(read_page(0x400), 0);
  EXPECT_EQ(MemoryPage[0] & 0xFF, 0x41) << "the demonstration program: LEA $2000,A0";

  serial_close();
  pcat_machine_stop();
  line_close();
  stop_kestrel_sim(&second);
  unlink(name.c_str());
  rmdir(directory);
}

// A program ended by a signal gives the device back: its settings as they
// were, not held for exclusive use, not locked, so the next run can open it.
TEST(HostDevice, EndedByASignalTheProgramGivesTheDeviceBack)
{
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    int watcher = open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);   // keeps the terminal's settings alive
    ASSERT_GE(watcher, 0);
    termios before;
    ASSERT_EQ(tcgetattr(watcher, &before), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
      setenv(VARIABLE, slave.c_str(), 1);
      char opened = line_open(VARIABLE) ? 'y' : 'n';
      (void)!write(ready[1], &opened, 1);
      if (opened != 'y') _exit(1);   // never left behind by a failed case
      for (;;) pause();   // until the signal ends it
    }
    close(ready[1]);
    char opened = 0;
    ASSERT_EQ(read(ready[0], &opened, 1), 1);
    ASSERT_EQ(opened, 'y');
    termios during;
    ASSERT_EQ(tcgetattr(watcher, &during), 0);
    EXPECT_NE(during.c_lflag, before.c_lflag) << "raw while the program holds it";
    kill(child, signal_number);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;

    termios after;
    ASSERT_EQ(tcgetattr(watcher, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    int exclusive = 1;
    ASSERT_EQ(ioctl(watcher, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "no longer held for exclusive use";
    EXPECT_EQ(flock(watcher, LOCK_EX | LOCK_NB), 0) << "not locked";
    close(ready[0]);
    close(watcher);
    close(master);
  }
}

// The terminal the program itself runs in is no line to a board.
TEST(HostDevice, TheProgramsOwnTerminalIsRefused)
{
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  int errors[2];
  ASSERT_EQ(pipe(errors), 0);
  pid_t child = fork();
  if (child == 0) {
    int own = open(slave.c_str(), O_RDWR | O_NOCTTY);
    dup2(own, 0);
    dup2(errors[1], 2);
    setenv(VARIABLE, slave.c_str(), 1);
    _exit(line_open(VARIABLE) ? 0 : 1);
  }
  close(errors[1]);
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = read(errors[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_NE(text.find("the terminal the debugger itself runs in"), std::string::npos) << text;
  close(errors[0]);
  close(master);
}

}  // namespace
