// kestrel-sim: the simulated board on a pseudo-terminal, for the debugger
// (or a terminal program) to open as if it were a serial port.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "platform/program_options.h"

namespace {

// Volatile sig_atomic_t is what a signal handler may portably write, so the handler only sets this
// flag and the loops do the stopping.
volatile std::sig_atomic_t ending = 0;
void on_signal(int) { ending = 1; }

const char HELP[] =
    "usage: kestrel-sim [--help | --version]\n"
    "\n"
    "Runs the simulated MC68020 + MC68881 board with its KESTREL monitor on a\n"
    "pseudo-terminal and prints the path of the terminal's other end. The board\n"
    "serves until kestrel-sim is ended (Ctrl-C).\n"
    "\n"
    "Point the debugger at it by naming that path as its serial device:\n"
    "  DBG68_COM2=<path> dbg68at        (the PC/AT build, COM2)\n"
    "  DBG68_RS232C=<path> dbg68n98     (the PC-9801 build)\n"
    "Without these variables the debuggers use a board built into them.\n";

// Returns true once every byte is written, at once for an empty string. False means a write error,
// or a signal noticed while the terminal's buffer was full; part of the bytes may have gone out by
// then.
bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p = {fd, POLLOUT, 0};
        // The 100 ms limit lets the flag be checked even if no peer ever drains the line.
        poll(&p, 1, 100);
        if (ending) return false;
        continue;
      }
      return false;
    }
    done += size_t(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "-h") == 0) {
    std::fputs(HELP, stdout);
    return 0;
  }
  // A negative result means carry on; otherwise it is the exit status.
  const int answered = answer_only_help_or_version(argc, argv, "kestrel-sim", HELP);
  if (answered >= 0) return answered;

  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("kestrel-sim: cannot open a pseudo-terminal");
    return 1;
  }
  const char* path = ptsname(master);
  // Held open so that the line stays up between peers, and raw so that the
  // terminal layer neither echoes nor edits what crosses it.
  int slave = path ? open(path, O_RDWR | O_NOCTTY) : -1;
  if (slave < 0) {
    std::perror("kestrel-sim: cannot open the pseudo-terminal's other end");
    return 1;
  }
  termios raw;
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  // Without O_NONBLOCK, a full buffer would block write() itself and the EAGAIN branch in
  // write_all would never run.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);

  Monitor* monitor = monitor_create();
  std::printf("%s\n", path);
  // A piped stdout is fully buffered, so without the flush a script waiting for the path would not
  // see it.
  std::fflush(stdout);

  while (!ending) {
    if (!write_all(master, monitor_take_output(monitor))) break;
    pollfd p = {master, POLLIN, 0};
    long transfer_left = monitor_transfer_ms_left(monitor);
    // A running program gets no wait. Otherwise 35 ms left gives 36, just past the deadline, while
    // 500 or a negative value gives 200.
    int wait_ms = monitor_running(monitor) ? 0 : transfer_left >= 0 && transfer_left < 200 ? int(transfer_left) + 1 : 200;
    int ready = poll(&p, 1, wait_ms);
    monitor_tick(monitor);
    if (ready > 0 && (p.revents & POLLIN)) {
      uint8_t buffer[256];
      ssize_t n = read(master, buffer, sizeof buffer);
      // A failed read returns -1, so the loop body is skipped.
      for (ssize_t i = 0; i < n; i++) monitor_receive(monitor, buffer[i]);
    }
    // Output from this slice is sent at the top of the next pass.
    monitor_run(monitor, MONITOR_RUN_SLICE_BLOCKS);
  }
  monitor_destroy(monitor);
  close(slave);
  close(master);
  return 0;
}
