// The RS-232C driver of the PC-9801 build: the built-in 8251 USART clocked by
// counter 2 of the 8253, its interrupt enables in port C of the system 8255,
// IRQ4 at vector 0x0C; both directions through ring buffers under interrupt,
// with optional XON/XOFF flow control. The operations the link layer uses
// are mapped onto it in rs_link.cpp (src/drivers/link_driver.h).
#pragma once

#include <cstdint>

#include "src/drivers/link_driver.h"

constexpr int RS_VECTOR = 0x0C;   // IRQ4

// Field order as the port configuration is laid out.
struct RsConfig {
  uint16_t baud;            // 0-7: 75 * 2^index bps
  uint8_t data_bits;        // 0-3: 5, 6, 7, 8 bits
  uint8_t stop_bits;        // 0-2: 1, 1.5, 2
  uint8_t parity;           // 0-2: none, even, odd
  uint8_t flow_control;     // 0 none, 1 XON/XOFF
  uint16_t receive_size;    // bytes, at least 2
  uint8_t* receive_buffer;
  uint16_t transmit_size;   // bytes, at least 1
  uint8_t* transmit_buffer;
};

// One direction. Offsets are from the buffer's start. The receive ring holds
// 16-bit entries (low byte the character, high byte the 8251 status read with
// it); the transmit ring holds bytes.
struct RsRing {
  uint8_t* segment;
  uint16_t start, end;
  uint16_t capacity;        // entries
  uint16_t high_mark, low_mark;
  uint16_t put, get, count;
  uint8_t flag1;            // receive: XOFF sent (receive stopped); transmit: XOFF received (held)
  uint8_t flag2;            // receive: 0x20 after an overflow
};

struct RsStatus {
  uint16_t receive_count;
  uint8_t receive_stopped;
  uint16_t transmit_count;
  uint8_t transmit_held;
};

// Shared with rs_interrupt, hence volatile.
extern volatile RsRing ReceiveRing;
extern volatile RsRing TransmitRing;

int rs_open(const RsConfig* config);   // 0, or -1 for an invalid configuration
int rs_close();                        // 0, or 0x100 when the port is not open
int rs_send(uint8_t byte);             // 0 queued, 0xFF00 transmit ring full (byte dropped)
int rs_receive(uint8_t* byte);         // the 8251 status stored with the byte; 0 when empty
int rs_status(RsStatus* status);       // 0
int rs_flush();                        // 0
void rs_interrupt();                   // the handler at vector 0x0C

// Operations the debugger itself does not call.
struct RsLineStatus {
  uint8_t usart_status;     // port 0x32
  uint8_t modem_lines;      // port 0x33 bits 5-7: CD, CS, CI (active low)
  uint8_t overflow;         // the receive ring's overflow flag
};
int rs_line_status(RsLineStatus* status);   // 0
int rs_command(uint8_t command);            // writes and keeps a new 8251 command byte; 0
int rs_send_break();                        // 300 ms of break on the line; 0

// Back to the state before start-up: the port closed (what open saved put
// back) and no configuration prepared. Tests that run one after another in
// one process start each from there.
void rs_link_reset();
