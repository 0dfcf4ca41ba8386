// The COM2 driver of the PC/AT build: an 8250/16450 UART at 0x2F8 on IRQ3,
// 9600 bps 8N1, received under interrupt into a linear buffer, sent by
// polling the transmitter (or, for serial_queue_send, by its interrupts).
// The operations the link layer uses are declared in src/drivers/link_driver.h.
#pragma once

#include <cstdint>

#include "src/drivers/link_driver.h"

constexpr unsigned COM2_BASE = 0x2F8;
constexpr int COM2_VECTOR = 0x0B;                 // IRQ3
constexpr unsigned RECEIVE_SLOTS = 2000;          // slot 2000 is the spare
constexpr unsigned TRANSMIT_SLOTS = 2000;
constexpr unsigned SERIAL_STORAGE = 2048;

// Shared with serial_interrupt, hence volatile. Indexes and counts are 16-bit.
struct ReceiveBufferState {
  uint8_t data[SERIAL_STORAGE];
  uint16_t write;   // next slot the handler fills, 0..2000
  uint16_t read;    // next slot serial_receive takes
};
struct TransmitQueueState {
  uint8_t data[SERIAL_STORAGE];   // slot k holds byte k+1 of the burst
  uint16_t write;                 // bytes accepted in the burst, the first included
  uint16_t read;
  uint16_t pending;               // write - read
};
extern volatile ReceiveBufferState ReceiveBuffer;
extern volatile TransmitQueueState TransmitQueue;
extern volatile uint16_t rx_count;   // bytes waiting; callers poll it

uint16_t serial_try_send(uint8_t byte);     // 0 written, 1 transmitter busy
uint16_t serial_queue_send(uint8_t byte);   // 0 accepted, 1 refused
void serial_interrupt();                    // the handler at vector 0x0B
