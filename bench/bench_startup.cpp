// Start-up figures of dbg68at on the built-in board:
//  - time from the start to the first full command screen, unpaced and with
//    the board's line paced at 9600 bps, beside the line time of the bytes
//    that start-up moves (10 bits a byte at 9600 bps);
//  - the same for the real program under a pseudo-terminal, and the bytes
//    the terminal is sent for the first screen and for a Page Down on it.
// The scripted console sleeps up to a millisecond in every key poll that
// finds no key, so its unpaced figure is about a millisecond a byte; the
// terminal backend wakes on the line instead.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console/scripted_console.h"
#include "platform/dos/dos.h"
#include "platform/line/line.h"
#include "platform/line/line_board.h"
#include "platform/pcat/pcat_machine.h"
#include "src/drivers/link_driver.h"
#include "src/startup/startup.h"

namespace {

using Clock = std::chrono::steady_clock;

// The board's line with every byte counted on its way.
unsigned long BytesToBoard = 0;
unsigned long BytesFromBoard = 0;
bool counted_get(uint8_t* byte)
{
  bool got = board_line_get(byte);
  BytesFromBoard += got;
  return got;
}
void counted_put(uint8_t byte)
{
  ++BytesToBoard;
  board_line_put(byte);
}
const LinePeer CountedBoard = {counted_get, counted_put, board_line_idle};

// The first key after the readiness key is asked for once the command
// screen stands: that moment ends the measurement.
int KeysAsked = 0;
Clock::time_point ScreenReady;
unsigned long BytesAtScreen = 0;
bool gate()
{
  // Until the link is open the board's banner waits on the line; after it,
  // nothing may be on its way, or the key would go to a wait for the monitor.
  UartRegisters uart = pcat_uart_registers();
  bool link_open = (uart.ier & 0x01) != 0;
  bool quiet = board_line_idle() && receive_count() == 0 && !(uart.lsr & 0x01) && !uart.thr_full;
  if (link_open && !quiet) return false;
  if (++KeysAsked == 2) {
    ScreenReady = Clock::now();
    BytesAtScreen = BytesToBoard + BytesFromBoard;
  }
  return true;
}

void time_start_up(unsigned bits_per_second)
{
  BytesToBoard = BytesFromBoard = 0;
  KeysAsked = 0;
  if (!board_line_open(bits_per_second)) {
    std::printf("the built-in board could not be started\n");
    return;
  }
  line_open_peer(&CountedBoard);
  pcat_machine_start();
  scripted_console_start(80, 25);
  script_gate(gate);
  script_idle_limit(600000);
  script_key(' ');
  script_key('q');
  Clock::time_point start = Clock::now();
  debugger_main();
  double seconds = std::chrono::duration<double>(ScreenReady - start).count();
  double line_seconds = BytesAtScreen * 10.0 / 9600.0;
  std::printf("scripted console, start-up to the first command screen, %s: %.3f s; bytes on the line %lu "
              "(to the board %lu, from it %lu), their line time at 9600 bps %.3f s\n",
              bits_per_second ? "board paced at 9600 bps" : "unpaced", seconds, BytesAtScreen,
              BytesToBoard, BytesFromBoard, line_seconds);
  pcat_machine_stop();
  line_close();
  board_line_close();
}

// ---- the real program in a pseudo-terminal ----

std::string program_path()
{
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  self[n] = 0;
  std::string path(self);
  path = path.substr(0, path.rfind('/'));        // build/bench
  return path.substr(0, path.rfind('/')) + "/dbg68at";
}

// Reads what the terminal is sent until it has been quiet for the pause;
// the time of the last byte is left in *last.
unsigned long drain(int master, int quiet_ms, Clock::time_point* last = nullptr)
{
  unsigned long total = 0;
  char buffer[8192];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, quiet_ms) <= 0) return total;
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return total;
    total += n;
    if (last) *last = Clock::now();
  }
}

// The real program under a pseudo-terminal of 80 x 25: the time from the
// readiness key to the last byte of the first command screen, and the bytes
// the terminal is sent for it and for two Page Downs.
void real_program(const char* board_bps)
{
  std::string program = program_path();
  if (access(program.c_str(), X_OK) != 0) {
    std::printf("real program: %s not built\n", program.c_str());
    return;
  }
  winsize size{25, 80, 0, 0};
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    setenv("TERM", "xterm-256color", 1);
    unsetenv("DBG68_COM2");
    if (board_bps) setenv("DBG68_BOARD_BPS", board_bps, 1);
    else unsetenv("DBG68_BOARD_BPS");
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child < 0) {
    std::printf("real program: no pseudo-terminal\n");
    return;
  }
  drain(master, 1000);
  Clock::time_point sent = Clock::now(), last = sent;
  (void)!write(master, " ", 1);   // the readiness prompt
  unsigned long first = drain(master, 2000, &last);
  double seconds = std::chrono::duration<double>(last - sent).count();
  (void)!write(master, "\x1b[6~", 4);   // Page Down
  unsigned long page = drain(master, 1500);
  (void)!write(master, "\x1b[6~", 4);
  unsigned long second = drain(master, 1500);
  (void)!write(master, "q", 1);
  drain(master, 1000);
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  std::printf("real program, board %s: readiness key to the first command screen %.3f s; "
              "terminal bytes: that screen %lu, a Page Down %lu, a second Page Down %lu (exit status %d)\n",
              board_bps ? "paced at 9600 bps" : "unpaced", seconds, first, page, second,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

}  // namespace

int main()
{
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  set_real_delay(true);
  // Each run in a process of its own, so that it starts with a fresh board.
  for (unsigned bits_per_second : {0u, 9600u}) {
    pid_t child = fork();
    if (child == 0) {
      time_start_up(bits_per_second);
      std::fflush(stdout);
      _exit(0);
    }
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
  }
  real_program(nullptr);
  real_program("9600");
  return 0;
}
