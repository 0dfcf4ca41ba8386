// A host serial device at the end of the line. Once the device has gone (a
// USB adapter pulled out, the far side of a pseudo-terminal closed) reads
// find nothing, writes are dropped and the line reports itself down, so the
// debugger can say so; the device is opened again by its name when it comes
// back, as serial terminal programs do. The device's settings and its
// exclusive hold are given back on every way out, signals included.
#include "platform/line/line_host.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>

namespace {

// Read by the signal handler too.
volatile int device = -1;
bool device_gone = false;
termios saved_settings;
volatile bool settings_saved = false;
char device_path[4096];

std::deque<uint8_t> output;
constexpr size_t OUTPUT_LIMIT = 64 * 1024;   // far more than the kernel holds; only a dead line fills it

const char* program() { return program_invocation_short_name; }

void fail_message(const char* path, const char* variable, const char* what, const char* hint) {
  std::fprintf(stderr, "%s: cannot use the serial device %s (%s): %s.\n", program(), path, variable, what);
  if (hint && *hint) std::fprintf(stderr, "%s\n", hint);
}

// Who may open the device, and what the user can do about it.
void report_permission(const char* path, const char* variable) {
  char what[256], hint[768];
  struct stat st;
  if (stat(path, &st) != 0) {
    fail_message(path, variable, "permission denied", "Your user must be allowed to open the device.");
    return;
  }
  const group* owner_group = getgrgid(st.st_gid);
  const passwd* owner = getpwuid(st.st_uid);
  const char* owner_name = owner ? owner->pw_name : "its owner";
  if ((st.st_mode & 0060) == 0 || !owner_group || st.st_gid == 0) {
    // A group would not help: only the owner (root, as a rule) may open it.
    if ((st.st_mode & 0060) == 0)
      std::snprintf(what, sizeof what, "permission denied; the device allows only its owner (%s)", owner_name);
    else
      std::snprintf(what, sizeof what, "permission denied; the device allows only root");
    std::snprintf(hint, sizeof hint,
                  "Let your user open it: add a udev rule that gives the device to the group 'dialout' with "
                  "mode 0660 (for example a file /etc/udev/rules.d/50-dbg68.rules with the line\n"
                  "  KERNEL==\"%s\", GROUP=\"dialout\", MODE=\"0660\"\n"
                  "then: sudo udevadm trigger), and be a member of 'dialout' (sudo usermod -aG dialout $USER, "
                  "then log in again).",
                  std::strrchr(path, '/') ? std::strrchr(path, '/') + 1 : path);
    fail_message(path, variable, what, hint);
    return;
  }
  std::snprintf(what, sizeof what, "permission denied; the device belongs to the group '%s'", owner_group->gr_name);
  std::snprintf(hint, sizeof hint,
                "Your user must be a member of the group '%s' (for example: sudo usermod -aG %s $USER, "
                "then log in again).", owner_group->gr_name, owner_group->gr_name);
  fail_message(path, variable, what, hint);
}

void report_open_error(const char* path, const char* variable, int error) {
  char hint[512] = "";
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      std::snprintf(hint, sizeof hint,
                    "Check that the adapter is plugged in and that %s names it (for example /dev/ttyUSB0), "
                    "or unset %s to use the built-in board.", variable, variable);
      fail_message(path, variable, "no such device", hint);
      return;
    case EACCES:
    case EPERM:
      report_permission(path, variable);
      return;
    case EBUSY:
    case EWOULDBLOCK:
      fail_message(path, variable, "the device is in use by another program",
                   "Close the other program (a terminal emulator, another debugger) and start again.");
      return;
    case ENOTTY:
    case EISDIR:
      fail_message(path, variable, "not a terminal device",
                   "Name a serial port or adapter, for example /dev/ttyS1 or /dev/ttyUSB0.");
      return;
    default:
      fail_message(path, variable, std::strerror(error), nullptr);
      return;
  }
}

// 0, an errno value, or EINVAL when the device would not take the settings.
int set_line(int fd) {
  termios t;
  if (tcgetattr(fd, &t) != 0) return errno;
  saved_settings = t;
  settings_saved = true;
  cfmakeraw(&t);
  t.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP);
  t.c_iflag |= IGNBRK;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  if (tcsetattr(fd, TCSANOW, &t) != 0) return errno;
  termios check;   // tcsetattr succeeds when any part of the change was taken
  if (tcgetattr(fd, &check) != 0) return errno;
  bool taken = cfgetospeed(&check) == B9600 && (check.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS)) == CS8;
  return taken ? 0 : EINVAL;
}

void lose_device() {
  device_gone = true;
  output.clear();
}

// A read that found nothing: on a hung-up line poll reports it.
bool hung_up() {
  pollfd p{device, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

void flush_output() {
  while (!output.empty() && !device_gone) {
    uint8_t chunk[256];
    size_t n = 0;
    for (auto it = output.begin(); it != output.end() && n < sizeof chunk; ++it) chunk[n++] = *it;
    ssize_t written = write(device, chunk, n);
    if (written < 0) {
      if (errno == EAGAIN || errno == EINTR) return;
      lose_device();
      return;
    }
    output.erase(output.begin(), output.begin() + written);
    if (static_cast<size_t>(written) < n) return;
  }
}

// The UART asks at every service point, thousands of times in a flush;
// after a look that found nothing the next waits this long, far below the
// 1.04 ms a byte takes at 9600 bps.
constexpr long QUIET_LOOK_NS = 50000;
long last_empty_look = 0;

long now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000L + t.tv_nsec;
}

// One byte a call: what is not taken yet stays in the kernel, so the
// descriptor stays readable for whoever sleeps on it.
bool read_byte(uint8_t* byte) {
  if (device_gone) return false;
  long now = now_ns();
  if (now - last_empty_look < QUIET_LOOK_NS) return false;
  ssize_t n = read(device, byte, 1);
  if (n == 1) return true;
  last_empty_look = now;
  if ((n < 0 && errno != EAGAIN && errno != EINTR) || (n == 0 && hung_up())) lose_device();
  return false;
}


// The program's own terminal cannot be the line: the screen and the keys
// would be sent to the target.
bool own_terminal(int fd) {
  struct stat line_stat;
  if (fstat(fd, &line_stat) != 0) return false;
  if (line_stat.st_rdev == makedev(5, 0)) return true;   // /dev/tty
  for (int own : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    struct stat st;
    if (isatty(own) && fstat(own, &st) == 0 && st.st_rdev == line_stat.st_rdev) return true;
  }
  return false;
}

// Opens, locks and sets up the device. 0, or the errno value that stopped it
// (EINVAL: the settings were not taken; ELOOP: the program's own terminal).
int take_device(const char* path) {
  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  if (!isatty(fd)) {
    error = ENOTTY;
  } else if (own_terminal(fd)) {
    error = ELOOP;
  } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = errno;   // another program holds it
  } else if (ioctl(fd, TIOCEXCL) != 0) {
    error = errno;
  } else {
    error = set_line(fd);
  }
  if (error) {
    if (settings_saved) tcsetattr(fd, TCSANOW, &saved_settings);
    if (error != ELOOP && error != ENOTTY && error != EBUSY && error != EWOULDBLOCK) ioctl(fd, TIOCNXCL);
    settings_saved = false;
    close(fd);
    return error;
  }
  tcflush(fd, TCIOFLUSH);   // nothing stale from before we took the line
  device = fd;
  device_gone = false;
  output.clear();
  return 0;
}

// Gives the device back as it was found; also from a signal handler
// (async-signal-safe calls only).
void give_back_device() {
  int fd = device;
  if (fd < 0) return;
  if (settings_saved) tcsetattr(fd, TCSANOW, &saved_settings);
  ioctl(fd, TIOCNXCL);
  settings_saved = false;
  close(fd);   // also drops the lock
  device = -1;
}

// ---- every way out gives the device back ----
constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previous_actions[sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0]];
bool handlers_installed = false;

void on_ending_signal(int signal_number) {
  if (!device_gone) give_back_device();
  for (size_t i = 0; i < sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0]; ++i)
    if (ENDING_SIGNALS[i] == signal_number) sigaction(signal_number, &previous_actions[i], nullptr);
  raise(signal_number);   // on to whoever handled it before, or the default end
}

void install_handlers() {
  if (handlers_installed) return;
  struct sigaction action = {};
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0]; ++i)
    sigaction(ENDING_SIGNALS[i], &action, &previous_actions[i]);
  handlers_installed = true;
}

void remove_handlers() {
  if (!handlers_installed) return;
  for (size_t i = 0; i < sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0]; ++i)
    sigaction(ENDING_SIGNALS[i], &previous_actions[i], nullptr);
  handlers_installed = false;
}

// While the device is gone: a look by its name now and then, far less often
// than the UART asks.
constexpr long REOPEN_EVERY_NS = 200000000;
long last_reopen_try = 0;
// Opened again since a waiter last asked when to look: it looks once more
// at once, or a wait on the quiet new device would hide its return.
bool reopened_unseen = false;

// A pseudo-terminal named by its /dev/pts number never comes back: the
// number, once freed, is soon some other program's terminal, perhaps one of
// the user's, which must not be taken, set raw and held. A name of the
// user's own (a link, as /dev/serial/by-id gives) is looked for again.
bool reopens_by_name(const char* path) { return std::strncmp(path, "/dev/pts/", 9) != 0; }

void try_reopen() {
  if (!reopens_by_name(device_path)) return;
  long now = now_ns();
  if (now - last_reopen_try < REOPEN_EVERY_NS) return;
  last_reopen_try = now;
  if (device >= 0) {
    close(device);   // the lost one: its settings went with it
    device = -1;
    settings_saved = false;
  }
  reopened_unseen = take_device(device_path) == 0;
}

}  // namespace

bool host_line_open(const char* path, const char* variable) {
  host_line_close();
  int error = take_device(path);
  if (error == EINVAL) {
    fail_message(path, variable, "the device does not take 9600 bps 8N1 without flow control", nullptr);
    return false;
  }
  if (error == ELOOP) {
    fail_message(path, variable, "this is the terminal the debugger itself runs in",
                 "Name the serial port or adapter the board is connected to, for example /dev/ttyUSB0.");
    return false;
  }
  if (error) {
    report_open_error(path, variable, error);
    return false;
  }
  std::snprintf(device_path, sizeof device_path, "%s", path);
  install_handlers();
  return true;
}

void host_line_close() {
  if (device >= 0 && !device_gone) flush_output();
  if (device >= 0 && device_gone) {
    close(device);
    device = -1;
    settings_saved = false;
  }
  give_back_device();
  remove_handlers();
  device_path[0] = 0;
  device_gone = false;
  reopened_unseen = false;
  output.clear();
}

bool host_line_get(uint8_t* byte) {
  if (device_gone || device < 0) {
    if (device_path[0]) try_reopen();
    if (device < 0 || device_gone) return false;
  }
  flush_output();
  return read_byte(byte);
}

void host_line_put(uint8_t byte) {
  if (device < 0 || device_gone) return;
  if (output.size() < OUTPUT_LIMIT) output.push_back(byte);
  flush_output();
}

int host_line_wait_fd() { return device >= 0 && !device_gone ? device : -1; }

int host_line_look_again_ms() {
  if (reopened_unseen) {
    reopened_unseen = false;
    return 0;
  }
  if (device_path[0] && reopens_by_name(device_path) && (device < 0 || device_gone)) {
    // Due and still not tried: the UART did not ask (its receiver is full);
    // then a full period, not a spin.
    long left = last_reopen_try + REOPEN_EVERY_NS - now_ns();
    return static_cast<int>((left > 0 ? left : REOPEN_EVERY_NS) / 1000000 + 1);
  }
  return output.empty() ? -1 : 1;
}

bool host_line_present() { return device >= 0 && !device_gone; }

bool host_line_idle() {
  if (device < 0 || device_gone) return true;
  flush_output();
  int waiting = 0;
  if (ioctl(device, FIONREAD, &waiting) != 0) waiting = 0;
  return output.empty() && waiting == 0;
}
