// A host serial device at the end of the line. Once the device has gone (a
// USB adapter pulled out, the far side of a pseudo-terminal closed) reads
// find nothing and writes are dropped, quietly: every wait above still ends
// with ESC.
#include "platform/line/line_host.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>

namespace {

int device = -1;
bool device_gone = false;
termios saved_settings;
bool settings_saved = false;

std::deque<uint8_t> output;
constexpr size_t OUTPUT_LIMIT = 64 * 1024;   // far more than the kernel holds; only a dead line fills it

const char* program() { return program_invocation_short_name; }

void fail_message(const char* path, const char* variable, const char* what, const char* hint) {
  std::fprintf(stderr, "%s: cannot use the serial device %s (%s): %s.\n", program(), path, variable, what);
  if (hint && *hint) std::fprintf(stderr, "%s\n", hint);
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
    case EPERM: {
      struct stat st;
      const group* owner = stat(path, &st) == 0 ? getgrgid(st.st_gid) : nullptr;
      if (owner) {
        char what[256];
        std::snprintf(what, sizeof what, "permission denied; the device belongs to the group '%s'", owner->gr_name);
        std::snprintf(hint, sizeof hint,
                      "Your user must be a member of the group '%s' (for example: sudo usermod -aG %s $USER, "
                      "then log in again).", owner->gr_name, owner->gr_name);
        fail_message(path, variable, what, hint);
      } else {
        fail_message(path, variable, "permission denied",
                     "Your user must be a member of the group that owns the device.");
      }
      return;
    }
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

}  // namespace

bool host_line_open(const char* path, const char* variable) {
  host_line_close();
  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    report_open_error(path, variable, errno);
    return false;
  }
  int error = 0;
  if (!isatty(fd)) {
    error = ENOTTY;
  } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = errno;   // another program holds it
  } else if (ioctl(fd, TIOCEXCL) != 0) {
    error = errno;
  } else {
    error = set_line(fd);
  }
  if (error) {
    if (settings_saved) tcsetattr(fd, TCSANOW, &saved_settings);
    settings_saved = false;
    close(fd);
    if (error == EINVAL) {
      fail_message(path, variable, "the device does not take 9600 bps 8N1 without flow control", nullptr);
    } else {
      report_open_error(path, variable, error);
    }
    return false;
  }
  tcflush(fd, TCIOFLUSH);   // nothing stale from before we took the line
  device = fd;
  device_gone = false;
  output.clear();
  return true;
}

void host_line_close() {
  if (device < 0) return;
  if (!device_gone) {
    flush_output();
    if (settings_saved) tcsetattr(device, TCSANOW, &saved_settings);
    ioctl(device, TIOCNXCL);
  }
  settings_saved = false;
  close(device);   // also drops the lock
  device = -1;
  device_gone = false;
  output.clear();
}

bool host_line_get(uint8_t* byte) {
  if (device < 0) return false;
  flush_output();
  return read_byte(byte);
}

void host_line_put(uint8_t byte) {
  if (device < 0 || device_gone) return;
  if (output.size() < OUTPUT_LIMIT) output.push_back(byte);
  flush_output();
}

int host_line_wait_fd() { return device >= 0 && !device_gone ? device : -1; }

bool host_line_idle() {
  if (device < 0 || device_gone) return true;
  flush_output();
  int waiting = 0;
  if (ioctl(device, FIONREAD, &waiting) != 0) waiting = 0;
  return output.empty() && waiting == 0;
}
