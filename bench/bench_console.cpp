// The terminal console's cost: bytes sent for a full repaint of 80 x 25 and
// for a one-cell change, and the CPU time used while waiting for a key.
// The console runs in a child process on a pseudo-terminal; the parent counts
// what reaches the terminal.
#include "platform/console/console.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int wait_seconds = 10;
int to_parent[2], to_child[2];

double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double wall_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The child tells the parent that a phase's output is out, then waits for
// the parent to have counted it.
void phase_done(const char* report) {
  char line[128];
  std::snprintf(line, sizeof line, "%s\n", report);
  ssize_t ignored = write(to_parent[1], line, std::strlen(line));
  (void)ignored;
  char go;
  ignored = read(to_child[0], &go, 1);
}

[[noreturn]] void child() {
  if (!console_start_terminal()) _exit(2);
  console_kbhit();   // shows the first screen
  phase_done("start-up");

  for (int row = 1; row <= 25; ++row) {
    console_gotoxy(1, row);
    console_set_attribute(static_cast<unsigned>(0x80 + (row % 8) * 0x11) & 0xFF);
    for (int column = 1; column <= 80; ++column) console_putch('A' + (row + column) % 26);
  }
  console_kbhit();
  phase_done("full repaint, every cell changed");

  console_set_attribute(0x6E);
  console_gotoxy(40, 12);
  console_putch('#');
  console_kbhit();
  phase_done("one cell changed");

  console_set_attribute(0x9F);
  console_clear();
  console_kbhit();
  phase_done("clear to one attribute");

  double cpu0 = cpu_seconds(), wall0 = wall_seconds();
  long polls = 0;
  while (wall_seconds() - wall0 < wait_seconds) {
    if (console_kbhit()) break;
    ++polls;
  }
  double cpu = cpu_seconds() - cpu0, wall = wall_seconds() - wall0;
  char report[128];
  std::snprintf(report, sizeof report, "kbhit loop: %.1f s waited, %.3f s CPU (%.2f%% of a core), %ld polls",
                wall, cpu, 100 * cpu / wall, polls);
  phase_done(report);

  cpu0 = cpu_seconds();
  wall0 = wall_seconds();
  phase_done("getch: waiting");   // the parent sends a key after the wait
  console_getch();
  cpu = cpu_seconds() - cpu0;
  wall = wall_seconds() - wall0;
  std::snprintf(report, sizeof report, "getch: %.1f s waited, %.3f s CPU (%.2f%% of a core)", wall, cpu,
                100 * cpu / wall);
  phase_done(report);
  console_stop();
  _exit(0);
}

// Counts what the terminal receives until the child reports a phase.
long count_until_report(int master, char* report, size_t size) {
  long bytes = 0;
  size_t used = 0;
  for (;;) {
    pollfd fds[2] = {{master, POLLIN, 0}, {to_parent[0], POLLIN, 0}};
    if (poll(fds, 2, 100) < 0) continue;
    char buffer[4096];
    if (fds[0].revents & POLLIN) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) bytes += n;
    }
    if (fds[1].revents & POLLIN) {
      ssize_t n = read(to_parent[0], report + used, size - used - 1);
      if (n <= 0) return -1;
      used += static_cast<size_t>(n);
      report[used] = 0;
      if (std::strchr(report, '\n')) break;
    }
  }
  // What the child wrote before it reported may still be in the terminal.
  for (pollfd fd = {master, POLLIN, 0}; poll(&fd, 1, 50) > 0;) {
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes += n;
  }
  *std::strchr(report, '\n') = 0;
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) wait_seconds = std::atoi(argv[1]);
  if (pipe(to_parent) != 0 || pipe(to_child) != 0) return 1;
  setenv("TERM", "tmux-256color", 1);
  setenv("LANG", "C.UTF-8", 1);
  unsetenv("LC_ALL");
  winsize size = {25, 80, 0, 0};
  int master;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    std::perror("forkpty");
    return 1;
  }
  if (pid == 0) child();

  std::printf("console on a pseudo-terminal, TERM=tmux-256color, 80 x 25\n");
  for (int phase = 0; phase < 7; ++phase) {
    char report[256];
    long bytes = count_until_report(master, report, sizeof report);
    if (bytes < 0) break;
    if (phase < 4) std::printf("  %-36s %6ld bytes\n", report, bytes);
    else if (phase != 5) std::printf("  %s\n", report);
    std::fflush(stdout);
    if (write(to_child[1], "g", 1) != 1) break;
    if (phase == 5) {
      sleep(static_cast<unsigned>(wait_seconds));
      if (write(master, "x", 1) != 1) break;
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);

  // What sleeping a millisecond at a time costs on this machine by itself.
  int idle[2];
  if (pipe(idle) != 0) return 1;
  pollfd fd = {idle[0], POLLIN, 0};
  double cpu0 = cpu_seconds(), wall0 = wall_seconds();
  while (wall_seconds() - wall0 < 3) poll(&fd, 1, 1);
  double cpu = cpu_seconds() - cpu0, wall = wall_seconds() - wall0;
  std::printf("  floor: a bare loop of 1 ms polls uses %.2f%% of a core here\n", 100 * cpu / wall);
  return 0;
}
