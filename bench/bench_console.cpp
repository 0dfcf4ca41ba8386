// The terminal console's cost: bytes sent for a full repaint of 80 x 25 and
// for a one-cell change, and the CPU time used while waiting for a key: by
// the console alone, and by both programs idle at their readiness prompt, on
// their command screen and in terminal mode (every thread, the built-in
// board's included).
// Each runs in a child process on a pseudo-terminal; the parent counts what
// reaches the terminal and reads the child's CPU time from /proc.
#include "platform/console/console.h"

#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

  // The loop a program runs while it has work besides the keyboard (an
  // exchange polling ESC): until the parent's key comes after the wait.
  while (console_kbhit()) console_getch();   // nothing typed before counts
  phase_done("kbhit loop: waiting");
  double cpu0 = cpu_seconds(), wall0 = wall_seconds();
  long polls = 0;
  while (!console_kbhit()) ++polls;
  console_getch();
  double cpu = cpu_seconds() - cpu0, wall = wall_seconds() - wall0;
  char report[160];
  std::snprintf(report, sizeof report, "kbhit loop: %.1f s waited, %.3f s CPU (%.2f%% of a core), %ld polls",
                wall, cpu, 100 * cpu / wall, polls);
  phase_done(report);

  cpu0 = cpu_seconds();
  wall0 = wall_seconds();
  phase_done("getch: waiting");   // the parent sends a key after the wait
  console_getch();
  cpu = cpu_seconds() - cpu0;
  wall = wall_seconds() - wall0;
  std::snprintf(report, sizeof report, "getch (a key wait): %.1f s waited, %.3f s CPU (%.2f%% of a core)", wall,
                cpu, 100 * cpu / wall);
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

// ---- the real program ----
// CPU time of every thread of a process, from the scheduler's nanoseconds.
double process_cpu_seconds(pid_t pid) {
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* tasks = opendir(dir.c_str());
  if (!tasks) return -1;
  double total = 0;
  while (dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    FILE* f = std::fopen((dir + "/" + task->d_name + "/schedstat").c_str(), "r");
    if (!f) continue;
    unsigned long long ns = 0;
    if (std::fscanf(f, "%llu", &ns) == 1) total += static_cast<double>(ns) / 1e9;
    std::fclose(f);
  }
  closedir(tasks);
  return total;
}

// Reads what the program sends until the text has come, or until it has sent
// nothing for quiet_ms (text empty). false when the program has gone.
bool read_until(int master, const char* text, int quiet_ms) {
  std::string seen;
  for (;;) {
    pollfd fd = {master, POLLIN, 0};
    int ready = poll(&fd, 1, text ? 30000 : quiet_ms);
    if (ready == 0) return !text;
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<size_t>(n));
    if (text && seen.find(text) != std::string::npos) return true;
  }
}

void report_idle(const char* program, const char* what, pid_t pid) {
  double cpu0 = process_cpu_seconds(pid), wall0 = wall_seconds();
  if (cpu0 <= 0) {
    std::printf("  %s: no CPU figures in /proc here\n", program);
    return;
  }
  sleep(static_cast<unsigned>(wait_seconds));
  double cpu = process_cpu_seconds(pid) - cpu0, wall = wall_seconds() - wall0;
  std::printf("  %s idle %s: %.1f s, %.4f s CPU (%.3f%% of a core)\n", program, what, wall, cpu, 100 * cpu / wall);
  std::fflush(stdout);
}

void measure_program(const char* path, const char* name) {
  winsize size = {25, 80, 0, 0};
  int master;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return;
  if (pid == 0) {
    unsetenv("DBG68_COM2");
    unsetenv("DBG68_RS232C");
    unsetenv("DBG68_BOARD_BPS");
    execl(path, path, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::printf("%s on the built-in board, TERM=tmux-256color, 80 x 25\n", name);
  if (read_until(master, "[Esc]", 0) && read_until(master, nullptr, 1000)) {
    report_idle(name, "at the readiness prompt", pid);
    if (write(master, " ", 1) == 1 && read_until(master, nullptr, 2000))
      report_idle(name, "on the command screen", pid);
    // F4 as tmux-256color sends it, then Esc back.
    if (write(master, "\033OS", 3) == 3 && read_until(master, "mon start", 0) && read_until(master, nullptr, 1000))
      report_idle(name, "in terminal mode", pid);
    if (write(master, "\033", 1) != 1 || !read_until(master, nullptr, 2000)) kill(pid, SIGTERM);
  }
  if (write(master, "q", 1) != 1) kill(pid, SIGTERM);
  while (read_until(master, nullptr, 1000)) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
  }
  waitpid(pid, nullptr, 0);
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
  for (int phase = 0; phase < 8; ++phase) {
    char report[256];
    long bytes = count_until_report(master, report, sizeof report);
    if (bytes < 0) break;
    bool waiting = std::strstr(report, ": waiting") != nullptr;
    if (phase < 4) std::printf("  %-36s %6ld bytes\n", report, bytes);
    else if (!waiting) std::printf("  %s\n", report);
    std::fflush(stdout);
    if (write(to_child[1], "g", 1) != 1) break;
    if (waiting) {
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
  std::fflush(stdout);
  measure_program(DBG68_PROGRAM_AT, "dbg68at");
  measure_program(DBG68_PROGRAM_98, "dbg68n98");
  return 0;
}
