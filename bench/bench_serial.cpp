// What the emulated COM2 path costs the host per byte: the driver, the
// 8250 and 8259 models and the service points, beyond the line's own time.
//
// 1. Against the built-in board paced at 9600 bps: a page read ("bms 400"),
//    whose answer arrives a byte every 1.04 ms, and the command bytes sent.
// 2. Against an unpaced loopback peer: the bare host cost of one byte each way.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/line/line.h"
#include "platform/pcat/pcat_machine.h"
#include "src/drivers/pcat/pcat_serial.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Bytes until the byte, taken as they come; false when the board stays silent.
bool receive_until(uint8_t last, std::vector<uint8_t>* bytes, std::vector<Clock::time_point>* times,
                   size_t at_least = 0) {
  Clock::time_point give_up = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < give_up) {
    service_point();
    if (rx_count == 0) continue;
    uint8_t b;
    serial_receive(&b);
    bytes->push_back(b);
    times->push_back(Clock::now());
    if (b == last && bytes->size() >= at_least) return true;
  }
  return false;
}

void send_text(const char* text) {
  for (const char* p = text; *p; ++p) serial_send_wait(static_cast<uint8_t>(*p));
}

bool paced_board(unsigned bits_per_second) {
  char speed[16];
  std::snprintf(speed, sizeof speed, "%u", bits_per_second);
  setenv("DBG68_BOARD_BPS", speed, 1);
  unsetenv("DBG68_COM2");
  if (!line_open("DBG68_COM2")) return false;
  pcat_machine_start();
  serial_open();
  const double byte_time = 10.0 / bits_per_second;

  std::vector<uint8_t> bytes;
  std::vector<Clock::time_point> times;
  send_text("\r");
  if (!receive_until('>', &bytes, &times)) {
    std::printf("paced board: no prompt\n");
    return false;
  }

  constexpr int PAGES = 4;
  double added_total = 0, gap_worst = 0, send_total = 0;
  size_t received = 0, sent = 0;
  for (int page = 0; page < PAGES; ++page) {
    serial_flush();
    bytes.clear();
    times.clear();
    const char* command = "bms 400\r";
    Clock::time_point send_start = Clock::now();
    send_text(command);
    send_total += seconds(Clock::now() - send_start);
    sent += 8;
    // '@', 256 bytes of memory, then text ending in the prompt.
    if (!receive_until('>', &bytes, &times, 256 + 2)) {
      std::printf("paced board: page read stalled after %zu bytes\n", bytes.size());
      return false;
    }
    // From the first byte's arrival to the last one's, against what the
    // line itself needs for the bytes between.
    size_t n = bytes.size();
    double span = seconds(times.back() - times.front());
    added_total += span - (n - 1) * byte_time;
    for (size_t i = 1; i < n; ++i) {
      double gap = seconds(times[i] - times[i - 1]) - byte_time;
      if (gap > gap_worst) gap_worst = gap;
    }
    received += n - 1;
  }
  serial_flush();
  serial_close();
  line_close();

  std::printf("paced board at %u bps (line time %.1f us a byte), %d page reads:\n", bits_per_second,
              byte_time * 1e6, PAGES);
  std::printf("  received %zu bytes: host time added %.2f us a byte on average, worst gap beyond the line %.1f us\n",
              received, added_total / received * 1e6, gap_worst * 1e6);
  std::printf("  sent %zu command bytes: %.2f us a byte of host time (the line paces them afterwards)\n", sent,
              send_total / sent * 1e6);
  return true;
}

// ---- the bare host cost, unpaced ----

std::deque<uint8_t> loop_bytes;
bool loop_get(uint8_t* byte) {
  if (loop_bytes.empty()) return false;
  *byte = loop_bytes.front();
  loop_bytes.pop_front();
  return true;
}
void loop_put(uint8_t byte) { loop_bytes.push_back(byte); }
bool loop_idle() { return loop_bytes.empty(); }

void loopback() {
  static const LinePeer peer{loop_get, loop_put, loop_idle};
  line_open_peer(&peer);
  pcat_machine_start();
  serial_open();
  constexpr long BYTES = 2000000;

  // Send only: the peer swallows what arrives.
  Clock::time_point start = Clock::now();
  for (long i = 0; i < BYTES; ++i) {
    serial_send_wait(static_cast<uint8_t>(i));
    loop_bytes.clear();
  }
  double send = seconds(Clock::now() - start) / BYTES;
  for (int i = 0; i < 4; ++i) service_point();   // the last byte leaves the transmitter
  loop_bytes.clear();
  serial_flush();

  // Round trip: each byte goes out, comes back through the receiver and
  // its interrupt, and is taken by serial_receive.
  long wrong = 0;
  start = Clock::now();
  for (long i = 0; i < BYTES; ++i) {
    uint8_t out = static_cast<uint8_t>(i), in = 0;
    serial_send_wait(out);
    while (rx_count == 0) service_point();
    serial_receive(&in);
    wrong += in != out;
  }
  double round_trip = seconds(Clock::now() - start) / BYTES;
  serial_close();
  line_close();

  std::printf("unpaced loopback peer, %ld bytes:\n", BYTES);
  std::printf("  send: %.3f us a byte (serial_send_wait, the transmitter and its interrupt)\n", send * 1e6);
  std::printf("  receive: %.3f us a byte (round trip %.3f us less the send)%s\n", (round_trip - send) * 1e6,
              round_trip * 1e6, wrong ? ", BYTES DIFFERED" : "");
  std::printf("  against %.0f us a byte on a 9600 bps line\n", 10.0 / 9600 * 1e6);
}

}  // namespace

int main() {
  if (!paced_board(9600)) return 1;
  loopback();
  return 0;
}
