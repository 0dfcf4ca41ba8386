// The PC-9801 RS-232C driver: 8251 at 0x30/0x32, 8253 counter 2 at 0x75/0x77,
// interrupt enables PC0-PC2 of the 8255 at 0x35/0x37, IRQ4 at vector 0x0C.
#include "src/drivers/pc98/rs_driver.h"

#include <initializer_list>

#include "platform/dos/dos.h"

volatile RsRing ReceiveRing;
volatile RsRing TransmitRing;

namespace {

constexpr unsigned PIC_COMMAND = 0x00;
constexpr unsigned PIC_MASK = 0x02;
constexpr unsigned USART_DATA = 0x30;
constexpr unsigned USART_CONTROL = 0x32;
constexpr unsigned MODEM_LINES = 0x33;
constexpr unsigned PORT_C = 0x35;
constexpr unsigned PORT_C_CONTROL = 0x37;
constexpr unsigned TIMER_COUNTER_2 = 0x75;
constexpr unsigned TIMER_CONTROL = 0x77;
constexpr unsigned IO_WAIT = 0x5F;
constexpr unsigned BIOS_WORK_SEGMENT = 0x0000;
constexpr unsigned BIOS_MACHINE_BYTE = 0x0501;

constexpr uint8_t CLOCK_1_9968MHZ = 0x80;   // bit 7 of 0000:0501
constexpr uint8_t COUNTER_2_SQUARE_WAVE = 0xB6;   // counter 2, low then high byte, mode 3
constexpr uint8_t USART_RESET = 0x40;
constexpr uint8_t COMMAND_RUN = 0x37;       // transmit enable, DTR, receive enable, error reset, RTS
constexpr uint8_t COMMAND_BREAK = 0x08;
constexpr uint8_t STATUS_TXRDY = 0x01;
constexpr uint8_t STATUS_RXRDY = 0x02;
constexpr uint8_t STATUS_LINE_ERRORS = 0x38;   // parity, overrun, framing
constexpr uint8_t STATUS_BREAK = 0x40;
constexpr uint8_t PC0_RECEIVE = 0x01, PC1_TRANSMIT_EMPTY = 0x02, PC2_TRANSMIT = 0x04;
constexpr uint8_t SET_PC0 = 1, SET_PC2 = 5;   // bit set/reset words for port 0x37
constexpr uint8_t IRQ4_MASK_BIT = 0x10;
constexpr uint8_t NON_SPECIFIC_EOI = 0x20;
constexpr uint8_t OVERFLOWED = 0x20;
constexpr uint8_t XON = 0x11, XOFF = 0x13;
constexpr unsigned BREAK_MS = 300;

// Divisors for 75 * 2^index bps: timer clock / (16 * bps).
constexpr uint16_t DIVISORS_2_4576MHZ[8] = {0x800, 0x400, 0x200, 0x100, 0x80, 0x40, 0x20, 0x10};
constexpr uint16_t DIVISORS_1_9968MHZ[8] = {0x680, 0x340, 0x1A0, 0xD0, 0x68, 0x34, 0x1A, 0x0D};
// Mode byte parts: character length (each with the x16 clock factor), stop bits, parity.
constexpr uint8_t MODE_DATA_BITS[4] = {0x02, 0x06, 0x0A, 0x0E};
constexpr uint8_t MODE_STOP_BITS[3] = {0x40, 0x80, 0xC0};
constexpr uint8_t MODE_PARITY[3] = {0x00, 0x30, 0x10};

struct DriverFlags {
  uint8_t xon_xoff, xoff_pending, xon_pending, transmitter_active, break_seen, previous_break, port_open;
};
volatile DriverFlags Flags;
volatile uint8_t CurrentCommand;
InterruptHandler saved_vector;
uint8_t saved_mask;
uint8_t saved_port_c;


void io_wait(int times) {
  for (int i = 0; i < times; ++i) outp(IO_WAIT, 0);
}
void usart_write(uint8_t value) {
  outp(USART_CONTROL, value);
  io_wait(2);
}
uint8_t usart_status() {
  uint8_t status = inp(USART_CONTROL);
  io_wait(2);
  return status;
}
uint8_t read_port_c() {
  uint8_t value = inp(PORT_C);
  io_wait(1);
  return value;
}

void reset_ring(volatile RsRing& ring) {
  ring.put = ring.start;
  ring.get = ring.start;
  ring.count = 0;
  ring.flag1 = 0;
  ring.flag2 = 0;
}

void set_up_ring(volatile RsRing& ring, uint8_t* buffer, uint16_t size, uint16_t entry_bytes) {
  ring.segment = buffer;
  ring.start = 0;
  ring.end = static_cast<uint16_t>((ring.start + size) & ~(entry_bytes - 1u));
  ring.capacity = static_cast<uint16_t>(size / entry_bytes);
  ring.high_mark = static_cast<uint16_t>(ring.capacity / 2 + ring.capacity / 4);
  ring.low_mark = static_cast<uint16_t>(ring.capacity / 4);
  reset_ring(ring);
}

uint16_t advanced(const volatile RsRing& ring, uint16_t offset, uint16_t step) {
  offset = static_cast<uint16_t>(offset + step);
  return offset >= ring.end ? ring.start : offset;
}

void store_received(uint8_t byte, uint8_t status) {
  volatile RsRing& r = ReceiveRing;
  if (r.count >= r.capacity) {
    r.flag2 = OVERFLOWED;
    return;
  }
  r.segment[r.put] = byte;
  r.segment[r.put + 1] = status;
  r.put = advanced(r, r.put, 2);
  r.count = r.count + 1;
  disable();
  if (r.count > r.high_mark && !r.flag1 && Flags.xon_xoff) {
    Flags.xoff_pending = 1;
    Flags.transmitter_active = 1;
  }
  enable();
}

void clear_transfer_flags() {
  Flags.xoff_pending = 0;
  Flags.xon_pending = 0;
  Flags.transmitter_active = 0;
  Flags.break_seen = 0;
  Flags.previous_break = 0;
}

bool valid(const RsConfig& c) {
  return c.baud <= 7 && c.data_bits <= 3 && c.stop_bits <= 2 && c.parity <= 2 && c.flow_control <= 1 &&
         c.receive_size >= 2 && c.transmit_size >= 1 && c.receive_buffer && c.transmit_buffer;
}

}  // namespace

int rs_open(const RsConfig* config) {
  const bool slow_clock = peek_byte(BIOS_WORK_SEGMENT, BIOS_MACHINE_BYTE) & CLOCK_1_9968MHZ;
  if (!config || !valid(*config)) return -1;
  const RsConfig& c = *config;
  const uint8_t mode = MODE_DATA_BITS[c.data_bits] | MODE_STOP_BITS[c.stop_bits] | MODE_PARITY[c.parity];
  const uint16_t divisor = (slow_clock ? DIVISORS_1_9968MHZ : DIVISORS_2_4576MHZ)[c.baud];

  set_up_ring(ReceiveRing, c.receive_buffer, c.receive_size, 2);
  set_up_ring(TransmitRing, c.transmit_buffer, c.transmit_size, 1);
  // Every flag starts clear except port-open, which tells a re-open from the
  // first one so that what the first open saved is kept.
  const uint8_t was_open = Flags.port_open;
  Flags.xon_xoff = c.flow_control == 1;
  clear_transfer_flags();

  if (!was_open) saved_vector = get_vector(RS_VECTOR);
  set_vector(RS_VECTOR, rs_interrupt);

  const bool was_enabled = hold_interrupts();
  outp(TIMER_CONTROL, COUNTER_2_SQUARE_WAVE);
  outp(TIMER_COUNTER_2, static_cast<uint8_t>(divisor));
  outp(TIMER_COUNTER_2, static_cast<uint8_t>(divisor >> 8));
  // Three zeros take the USART out of any state (two of them may be sync
  // characters), then the internal reset makes the next byte a mode byte.
  for (uint8_t value : {uint8_t{0}, uint8_t{0}, uint8_t{0}, USART_RESET, mode, COMMAND_RUN}) usart_write(value);
  CurrentCommand = COMMAND_RUN;
  const uint8_t port_c = read_port_c();
  if (!was_open) saved_port_c = port_c;
  outp(PORT_C, static_cast<uint8_t>((port_c & ~PC1_TRANSMIT_EMPTY) | PC0_RECEIVE | PC2_TRANSMIT));
  const uint8_t mask = inp(PIC_MASK);
  if (!was_open) saved_mask = mask;
  outp(PIC_MASK, mask & ~IRQ4_MASK_BIT);
  Flags.port_open = 1;
  release_interrupts(was_enabled);
  return 0;
}

int rs_close() {
  if (!Flags.port_open) return 0x100;
  const bool was_enabled = hold_interrupts();
  const uint8_t mask = inp(PIC_MASK);
  outp(PIC_MASK, static_cast<uint8_t>((mask & ~IRQ4_MASK_BIT) | (saved_mask & IRQ4_MASK_BIT)));
  const uint8_t enables = PC0_RECEIVE | PC1_TRANSMIT_EMPTY | PC2_TRANSMIT;
  const uint8_t port_c = read_port_c();
  outp(PORT_C, static_cast<uint8_t>((port_c & ~enables) | (saved_port_c & enables)));
  set_vector(RS_VECTOR, saved_vector);
  Flags.port_open = 0;
  release_interrupts(was_enabled);
  return 0;
}

void rs_interrupt() {
  // Both USART interrupt enables stay off until the handler is done.
  outp(PORT_C, read_port_c() & ~(PC0_RECEIVE | PC2_TRANSMIT));
  const uint8_t status = usart_status();

  if (status & STATUS_RXRDY) {
    const uint8_t byte = inp(USART_DATA);
    enable();
    if (status & STATUS_LINE_ERRORS) usart_write(CurrentCommand);   // its error-reset bit clears them
    if (status & STATUS_BREAK) {
      Flags.break_seen = 1;
    } else {
      Flags.previous_break = Flags.break_seen;
      Flags.break_seen = 0;
      if (Flags.xon_xoff && byte == XON)
        TransmitRing.flag1 = 0;
      else if (Flags.xon_xoff && byte == XOFF)
        TransmitRing.flag1 = 1;
      else
        store_received(byte, status);
    }
  }

  enable();
  volatile RsRing& t = TransmitRing;
  if (Flags.transmitter_active && (status & STATUS_TXRDY) && !t.flag1) {
    if (Flags.xoff_pending) {
      Flags.xoff_pending = 0;
      ReceiveRing.flag1 = 1;
      outp(USART_DATA, XOFF);
    } else if (Flags.xon_pending) {
      Flags.xon_pending = 0;
      ReceiveRing.flag1 = 0;
      outp(USART_DATA, XON);
    } else if (t.count) {
      const uint8_t byte = t.segment[t.get];
      t.get = advanced(t, t.get, 1);
      t.count = t.count - 1;
      outp(USART_DATA, byte);
    }
  }

  disable();
  outp(PORT_C_CONTROL, SET_PC0);
  if (Flags.xoff_pending || Flags.xon_pending || (t.count && !t.flag1)) {
    outp(PORT_C_CONTROL, SET_PC2);
    Flags.transmitter_active = 1;
  } else {
    Flags.transmitter_active = 0;
  }
  outp(PIC_COMMAND, NON_SPECIFIC_EOI);
}

int rs_send(uint8_t byte) {
  volatile RsRing& t = TransmitRing;
  if (t.count >= t.capacity) return 0xFF00;
  const bool was_enabled = hold_interrupts();
  t.segment[t.put] = byte;
  t.put = advanced(t, t.put, 1);
  t.count = t.count + 1;
  outp(PORT_C_CONTROL, SET_PC2);
  Flags.transmitter_active = 1;
  release_interrupts(was_enabled);
  return 0;
}

int rs_receive(uint8_t* byte) {
  volatile RsRing& r = ReceiveRing;
  const bool was_enabled = hold_interrupts();
  if (!r.count) {
    release_interrupts(was_enabled);
    return 0;
  }
  *byte = r.segment[r.get];
  const uint8_t status = r.segment[r.get + 1];
  r.get = advanced(r, r.get, 2);
  r.count = r.count - 1;
  if (r.flag1 && r.count <= r.low_mark && Flags.xon_xoff) {
    Flags.xon_pending = 1;
    Flags.transmitter_active = 1;
    outp(PORT_C_CONTROL, SET_PC2);
  }
  release_interrupts(was_enabled);
  return status;
}

int rs_status(RsStatus* status) {
  const bool was_enabled = hold_interrupts();
  status->receive_count = ReceiveRing.count;
  status->receive_stopped = ReceiveRing.flag1;
  status->transmit_count = TransmitRing.count;
  status->transmit_held = TransmitRing.flag1;
  release_interrupts(was_enabled);
  return 0;
}

int rs_flush() {
  const bool was_enabled = hold_interrupts();
  reset_ring(ReceiveRing);
  reset_ring(TransmitRing);
  clear_transfer_flags();
  usart_write(CurrentCommand);
  release_interrupts(was_enabled);
  return 0;
}

int rs_line_status(RsLineStatus* status) {
  const bool was_enabled = hold_interrupts();
  status->usart_status = usart_status();
  status->modem_lines = inp(MODEM_LINES) & 0xE0;
  status->overflow = ReceiveRing.flag2;
  release_interrupts(was_enabled);
  return 0;
}

int rs_command(uint8_t command) {
  const bool was_enabled = hold_interrupts();
  CurrentCommand = command;
  usart_write(command);
  release_interrupts(was_enabled);
  return 0;
}

int rs_send_break() {
  usart_write(CurrentCommand | COMMAND_BREAK);
  delay(BREAK_MS);
  usart_write(CurrentCommand);
  return 0;
}
