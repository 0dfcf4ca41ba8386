// COM2 of the PC/AT: 8250/16450 at 0x2F8, IRQ3, 9600 bps 8N1.
#include "src/drivers/pcat/pcat_serial.h"

#include "platform/dos/dos.h"
#include "platform/line/line.h"

const HostMachine Host = HOST_PCAT;

volatile ReceiveBufferState ReceiveBuffer;
volatile TransmitQueueState TransmitQueue;
volatile uint16_t rx_count;

namespace {

constexpr unsigned DATA = COM2_BASE + 0;   // receive buffer / transmit holding / divisor low
constexpr unsigned IER = COM2_BASE + 1;    // interrupt enable / divisor high
constexpr unsigned IIR = COM2_BASE + 2;
constexpr unsigned LCR = COM2_BASE + 3;
constexpr unsigned MCR = COM2_BASE + 4;
constexpr unsigned LSR = COM2_BASE + 5;
constexpr unsigned MSR = COM2_BASE + 6;
constexpr unsigned DIVISOR_LOW = DATA;     // while LCR bit 7 is set
constexpr unsigned DIVISOR_HIGH = IER;
constexpr unsigned PIC_COMMAND = 0x20;
constexpr unsigned PIC_MASK = 0x21;

constexpr uint8_t IIR_RECEIVED = 4;
constexpr uint8_t IIR_TRANSMIT_EMPTY = 2;
constexpr uint8_t LCR_DIVISOR_LATCH = 0x80;
constexpr uint8_t LCR_8N1 = 0x03;
constexpr uint8_t MCR_DTR_RTS_OUT2 = 0x0B;
constexpr uint8_t IER_RECEIVE_TRANSMIT = 0x03;
constexpr uint8_t LSR_DATA_READY = 0x01;
constexpr uint8_t LSR_TRANSMIT_EMPTY = 0x20;
constexpr uint8_t MSR_DSR = 0x20;
constexpr uint8_t IRQ3_MASK_BIT = 0x08;
constexpr uint8_t NON_SPECIFIC_EOI = 0x20;
constexpr uint8_t DIVISOR_9600 = 12;       // 1.8432 MHz / (16 * 9600)
constexpr int DRAIN_ROUNDS = 1000;

InterruptHandler saved_vector;
uint8_t saved_ier;
uint16_t saved_lcr_mcr;   // low byte LCR, high byte MCR
uint8_t saved_irq3_mask;


void clear_divisor_latch() { outp(LCR, inp(LCR) & ~LCR_DIVISOR_LATCH & 0xFF); }

void reset_indexes() {
  ReceiveBuffer.write = 0;
  ReceiveBuffer.read = 0;
  rx_count = 0;
  TransmitQueue.write = 0;
  TransmitQueue.read = 0;
  TransmitQueue.pending = 0;
}

// Clears stale modem-status changes, a pending transmitter-empty
// indication, line errors and any byte left in the receiver.
void drain_uart() {
  for (int i = 0; i < DRAIN_ROUNDS; ++i) {
    (void)inp(MSR);
    (void)inp(IIR);
    (void)inp(LSR);
    (void)inp(DATA);
  }
}

void receive_step() {
  do {
    uint16_t w = ReceiveBuffer.write;
    ReceiveBuffer.data[w] = inp(DATA);
    if (w < RECEIVE_SLOTS) ReceiveBuffer.write = w + 1;   // at 2000 the spare slot takes it
  } while (inp(LSR) & LSR_DATA_READY);
  rx_count = ReceiveBuffer.write - ReceiveBuffer.read;
}

void transmit_step() {
  uint16_t w = TransmitQueue.write;
  uint16_t r = TransmitQueue.read;
  TransmitQueue.pending = w - r;
  if (w >= r) {
    if (TransmitQueue.pending < 2) {   // burst finished, or nothing queued
      TransmitQueue.write = 0;
      TransmitQueue.read = 0;
      TransmitQueue.pending = 0;
    } else if (r < TRANSMIT_SLOTS) {
      outp(DATA, TransmitQueue.data[r]);
      TransmitQueue.read = r + 1;
    }
  }
  while (inp(IIR) == IIR_TRANSMIT_EMPTY) {
  }
}

}  // namespace

int serial_open() {
  clear_divisor_latch();
  saved_ier = inp(IER);
  saved_lcr_mcr = inpw(LCR);
  outp(LCR, 0);
  outp(MCR, 0);
  outp(IER, 0);

  outp(LCR, LCR_DIVISOR_LATCH);
  outp(DIVISOR_LOW, DIVISOR_9600);
  outp(DIVISOR_HIGH, 0);
  outp(LCR, LCR_8N1);

  saved_vector = get_vector(COM2_VECTOR);
  set_vector(COM2_VECTOR, serial_interrupt);
  uint8_t mask = inp(PIC_MASK);
  saved_irq3_mask = mask & IRQ3_MASK_BIT;
  outp(PIC_MASK, mask & ~IRQ3_MASK_BIT & 0xFF);
  outp(IER, IER_RECEIVE_TRANSMIT);
  outp(MCR, MCR_DTR_RTS_OUT2);

  (void)inp(IIR);
  reset_indexes();
  drain_uart();
  return 0;
}

void serial_close() {
  bool was_enabled = hold_interrupts();
  outp(LCR, 0);
  outp(MCR, 0);
  outp(IER, 0);
  set_vector(COM2_VECTOR, saved_vector);
  clear_divisor_latch();
  outp(IER, saved_ier);
  outp(LCR, saved_lcr_mcr & 0xFF);
  outp(MCR, saved_lcr_mcr >> 8);
  (void)inp(IIR);
  (void)inp(LSR);
  (void)inp(DATA);
  // Leave IRQ3 masked again if it was masked before we opened.
  outp(PIC_MASK, (inp(PIC_MASK) & ~IRQ3_MASK_BIT & 0xFF) | saved_irq3_mask);
  release_interrupts(was_enabled);
}

void serial_flush() {
  bool was_enabled = hold_interrupts();
  reset_indexes();
  drain_uart();
  release_interrupts(was_enabled);
}

uint16_t serial_try_send(uint8_t byte) {
  if (!(inp(LSR) & LSR_TRANSMIT_EMPTY)) return 1;
  outp(DATA, byte);
  return 0;
}

void serial_send_wait(uint8_t byte) {
  while (serial_try_send(byte) != 0) {
  }
}

void serial_receive(uint8_t* byte) {
  if (rx_count == 0) return;
  // Held off so that a byte arriving during the reset to empty is neither
  // lost nor counted against the wrong slot.
  bool was_enabled = hold_interrupts();
  uint16_t r = ReceiveBuffer.read;
  *byte = ReceiveBuffer.data[r];
  ReceiveBuffer.read = r + 1;
  rx_count = ReceiveBuffer.write - ReceiveBuffer.read;
  if (rx_count == 0) {
    ReceiveBuffer.write = 0;
    ReceiveBuffer.read = 0;
  }
  release_interrupts(was_enabled);
}

unsigned receive_count() { return rx_count; }

void serial_restart() { serial_flush(); }

uint16_t serial_queue_send(uint8_t byte) {
  // The handler may end the burst (both indexes to 0) at any moment; deciding
  // and storing without it in between keeps a byte from landing in a burst
  // that no transmitter-empty interrupt will ever drain.
  bool was_enabled = hold_interrupts();
  uint16_t result = 0;
  if (TransmitQueue.write == 0) {
    TransmitQueue.read = 0;
    if (serial_try_send(byte) != 0) {
      result = 1;
    } else {
      TransmitQueue.write = 1;
    }
  } else if (TransmitQueue.pending >= TRANSMIT_SLOTS || TransmitQueue.write > TRANSMIT_SLOTS) {
    result = 1;   // full, or the burst has used its last slot
  } else {
    uint16_t w = TransmitQueue.write;
    TransmitQueue.data[w - 1] = byte;
    TransmitQueue.write = w + 1;
    TransmitQueue.pending = TransmitQueue.write - TransmitQueue.read;
  }
  release_interrupts(was_enabled);
  return result;
}

void serial_interrupt() {
  for (;;) {
    uint8_t id = inp(IIR);
    if (id == IIR_RECEIVED) {
      receive_step();
    } else if (id == IIR_TRANSMIT_EMPTY) {
      transmit_step();
    } else {
      break;
    }
  }
  outp(PIC_COMMAND, NON_SPECIFIC_EOI);
}

bool serial_line_up() { return (inp(MSR) & MSR_DSR) != 0; }

bool serial_paced() { return line_paced(); }

// The PC/AT build has no extra link start-up steps.
void link_prepare() {}
void assign_keys() {}
