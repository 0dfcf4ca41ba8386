// The link operations of the PC-9801 build on top of the rs_ driver, and the
// start-up steps only this build has: the port configuration, the two rings,
// the hidden function-key line and the six key assignments.
#include <cstdlib>

#include "platform/line/line.h"
#include "platform/pc98/int_dc.h"
#include "src/drivers/pc98/rs_driver.h"

const HostMachine Host = HOST_PC98;

namespace {

constexpr uint16_t RING_BYTES = 2048;

RsConfig StartupConfig;   // filled by link_prepare
RsStatus LinkStatus;      // refreshed before every look at the receive count

struct KeyAssignment {
  int key_number;
  uint8_t code;
};
// The command loop reads these as single bytes: '\' help, '^' nothing,
// 'S' the disassembly screen, 'I' page up, 'Q' page down, 0x01 nothing.
constexpr KeyAssignment KEY_ASSIGNMENTS[] = {
    {DOS_KEY_HELP, 0x5C}, {DOS_KEY_INS, 0x5E},       {DOS_KEY_DEL, 0x53},
    {DOS_KEY_ROLL_UP, 0x49}, {DOS_KEY_ROLL_DOWN, 0x51}, {DOS_KEY_VF1, 0x01},
};

constexpr uint8_t HIDE_FUNCTION_KEY_LINE[] = {0x1B, '[', '>', '1', 'h'};

}  // namespace

void link_prepare() {
  // Allocated once and kept for the life of the program.
  static uint8_t* receive_buffer = static_cast<uint8_t*>(std::malloc(RING_BYTES));
  static uint8_t* transmit_buffer = static_cast<uint8_t*>(std::malloc(RING_BYTES));
  // Without its rings the port must not open: sizes 0 make rs_open refuse.
  const uint16_t size = receive_buffer && transmit_buffer ? RING_BYTES : 0;
  StartupConfig = RsConfig{7, 3, 0, 0, 0, size, receive_buffer, size, transmit_buffer};
  for (uint8_t byte : HIDE_FUNCTION_KEY_LINE) int_dc_put_char(byte);
}

void assign_keys() {
  for (const KeyAssignment& k : KEY_ASSIGNMENTS) {
    const uint8_t data[6] = {k.code, 0, 0, 0, 0, 0};
    int_dc_assign_key(k.key_number, data);
  }
}

int serial_open() {
  rs_flush();
  return rs_open(&StartupConfig);
}

void serial_close() {
  rs_open(&StartupConfig);   // re-initialise, keeping what the first open saved
  rs_close();
}

void serial_flush() { rs_flush(); }

void rs_link_reset() {
  rs_close();
  StartupConfig = RsConfig{};
}

void serial_restart() { rs_open(&StartupConfig); }

void serial_send_wait(uint8_t byte) { rs_send(byte); }

void serial_receive(uint8_t* byte) { rs_receive(byte); }

bool serial_line_up() {
  RsLineStatus line;
  rs_line_status(&line);
  return (line.usart_status & 0x80) != 0;   // DSR
}

bool serial_paced() { return line_paced(); }

unsigned receive_count() {
  rs_status(&LinkStatus);
  return LinkStatus.receive_count;
}
