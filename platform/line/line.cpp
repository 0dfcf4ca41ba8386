// Chooses what stands at the far end of the line: the host serial device
// the setting names, the built-in board, or a test's peer.
#include "platform/line/line.h"

#include <errno.h>

#include <cstdio>
#include <cstdlib>

#include "platform/dos/dos.h"
#include "platform/line/line_board.h"
#include "platform/line/line_host.h"

namespace {

enum Backend { NO_LINE, HOST_DEVICE, BUILT_IN_BOARD, TEST_PEER };
Backend backend = NO_LINE;
const LinePeer* peer = nullptr;
bool peer_present = true;
bool board_paced = false;
bool exit_hook_added = false;

constexpr const char* BOARD_SPEED_VARIABLE = "DBG68_BOARD_BPS";
constexpr unsigned long FASTEST_BOARD_LINE = 10000000;

// Unset or empty: unpaced. Otherwise a whole number of bits per second.
bool board_speed(unsigned* bits_per_second) {
  *bits_per_second = 0;
  const char* text = std::getenv(BOARD_SPEED_VARIABLE);
  if (!text || !*text) return true;
  char* end = nullptr;
  errno = 0;
  unsigned long value = std::strtoul(text, &end, 10);
  if (*text < '0' || *text > '9' || *end != '\0' || errno != 0 || value == 0 || value > FASTEST_BOARD_LINE) {
    std::fprintf(stderr, "%s: %s=%s is not a line speed; give bits per second, for example %s=9600, or unset it.\n",
                 program_invocation_short_name, BOARD_SPEED_VARIABLE, text, BOARD_SPEED_VARIABLE);
    return false;
  }
  *bits_per_second = static_cast<unsigned>(value);
  return true;
}

void remember_close_at_exit() {
  if (exit_hook_added) return;
  add_exit_hook(line_close);
  exit_hook_added = true;
}

}  // namespace

bool line_open(const char* device_variable) {
  line_close();
  const char* device = device_variable ? std::getenv(device_variable) : nullptr;
  if (device && *device) {
    if (!host_line_open(device, device_variable)) return false;
    backend = HOST_DEVICE;
  } else {
    unsigned bits_per_second;
    if (!board_speed(&bits_per_second)) return false;
    board_paced = bits_per_second != 0;
    if (!board_line_open(bits_per_second)) {
      std::fprintf(stderr, "%s: the built-in board could not be started.\n", program_invocation_short_name);
      return false;
    }
    backend = BUILT_IN_BOARD;
  }
  remember_close_at_exit();
  return true;
}

void line_open_peer(const LinePeer* test_peer) {
  line_close();
  peer = test_peer;
  peer_present = true;
  backend = TEST_PEER;
}

void line_close() {
  switch (backend) {
    case HOST_DEVICE: host_line_close(); break;
    case BUILT_IN_BOARD: board_line_close(); break;
    default: break;
  }
  backend = NO_LINE;
  peer = nullptr;
}

static unsigned long bytes_taken = 0;

static bool take_byte(uint8_t* byte) {
  switch (backend) {
    case HOST_DEVICE: return host_line_get(byte);
    case BUILT_IN_BOARD: return board_line_get(byte);
    case TEST_PEER: return peer_present && peer->get && peer->get(byte);
    default: return false;
  }
}

bool line_get(uint8_t* byte) {
  if (!take_byte(byte)) return false;
  ++bytes_taken;
  return true;
}

unsigned long line_bytes_taken() { return bytes_taken; }

void line_put(uint8_t byte) {
  switch (backend) {
    case HOST_DEVICE: host_line_put(byte); break;
    case BUILT_IN_BOARD: board_line_put(byte); break;
    case TEST_PEER: if (peer_present && peer->put) peer->put(byte); break;
    default: break;
  }
}

int line_wait_fd() {
  switch (backend) {
    case HOST_DEVICE: return host_line_wait_fd();
    case BUILT_IN_BOARD: return board_line_wait_fd();
    default: return -1;
  }
}

void line_power_off_board() {
  if (backend == NO_LINE) board_line_power_off();
}

bool line_far_end_running() { return backend == BUILT_IN_BOARD && board_line_running(); }
unsigned long line_far_end_runs_ended() { return backend == BUILT_IN_BOARD ? board_line_runs_ended() : 0; }
int line_look_again_ms() {
  switch (backend) {
    case HOST_DEVICE: return host_line_look_again_ms();
    case BUILT_IN_BOARD: return board_line_look_again_ms();
    default: return -1;
  }
}

bool line_idle() {
  switch (backend) {
    case HOST_DEVICE: return host_line_idle();
    case BUILT_IN_BOARD: return board_line_idle();
    case TEST_PEER: return !peer->idle || peer->idle();
    default: return true;
  }
}

bool line_present() {
  switch (backend) {
    case HOST_DEVICE: return host_line_present();
    case TEST_PEER: return peer_present;
    default: return true;
  }
}

bool line_paced() { return backend != BUILT_IN_BOARD || board_paced; }

void line_peer_present(bool present) { peer_present = present; }
