// The PC-9801's built-in RS-232C port as the driver sees it through the I/O
// bus: 8251 USART, 8253 counter 2, system 8255 port C, master 8259, the wait
// port, and the service hook that connects the USART to the line.
#include <deque>
#include <tuple>
#include <utility>

#include "platform/dos/dos.h"
#include "platform/line/line.h"
#include "platform/pc98/int_dc.h"
#include "platform/pc98/pc98.h"

namespace {

constexpr unsigned PIC_COMMAND = 0x00;
constexpr unsigned PIC_MASK = 0x02;
constexpr unsigned USART_DATA = 0x30;
constexpr unsigned USART_CONTROL = 0x32;
constexpr unsigned SYSTEM_PORT_B = 0x33;
constexpr unsigned SYSTEM_PORT_C = 0x35;
constexpr unsigned SYSTEM_CONTROL = 0x37;
constexpr unsigned IO_WAIT = 0x5F;
constexpr unsigned TIMER_COUNTER_0 = 0x71;
constexpr unsigned TIMER_CONTROL = 0x77;

constexpr int RS232C_IRQ = 4;
constexpr unsigned LINE_BPS = 9600;

std::vector<PortAccess> trace_log;
bool tracing = false;
unsigned long io_wait_count = 0;
unsigned long irq4_count = 0;

void trace(unsigned port, uint8_t value, bool write) {
  if (tracing) trace_log.push_back({port, value, write});
}

// ---- 8251 USART ----
class Usart8251 {
 public:
  // status bits
  static constexpr uint8_t TXRDY = 0x01, RXRDY = 0x02, TXEMPTY = 0x04, PARITY_ERROR = 0x08,
                           OVERRUN = 0x10, FRAMING_ERROR = 0x20, BREAK_DETECT = 0x40, DSR = 0x80;
  // command bits
  static constexpr uint8_t TX_ENABLE = 0x01, RX_ENABLE = 0x04, ERROR_RESET = 0x10, INTERNAL_RESET = 0x40;

  uint8_t mode = 0x4E;       // as the BIOS leaves it: 8N1, x16
  uint8_t command = 0x00;
  enum class Expect { Mode, TwoSyncs, OneSync, Command } expect = Expect::Command;

  uint8_t status() const {
    uint8_t s = (line_present() ? DSR : 0) | errors;   // DSR follows the cable
    if (!tx_full) s |= TXRDY | TXEMPTY;
    if (rx_full) s |= RXRDY;
    if (rx_break) s |= BREAK_DETECT;
    return s;
  }
  bool rxrdy_pin() const { return rx_full; }
  bool txempty_pin() const { return !tx_full; }
  bool txrdy_pin() const { return !tx_full && (command & TX_ENABLE) && expect == Expect::Command; }

  uint8_t read_data() {
    rx_full = false;
    rx_break = false;
    return rx_byte;
  }
  void write_data(uint8_t value) {
    tx_byte = value;
    tx_full = true;
  }
  void write_control(uint8_t value) {
    switch (expect) {
      case Expect::Mode:
        mode = value;
        if ((value & 0x03) == 0)   // synchronous: one or two sync characters follow
          expect = (value & 0x80) ? Expect::OneSync : Expect::TwoSyncs;
        else
          expect = Expect::Command;
        return;
      case Expect::TwoSyncs: expect = Expect::OneSync; return;
      case Expect::OneSync: expect = Expect::Command; return;
      case Expect::Command: break;
    }
    if (value & INTERNAL_RESET) {
      expect = Expect::Mode;
      command = 0;
      tx_full = false;
      return;
    }
    command = value;
    if (value & ERROR_RESET) errors = 0;
  }

  // One step of the line: the transmit register goes out, and a byte comes
  // in when the receive register is empty.
  void exchange(bool line_matches) {
    const bool running = expect == Expect::Command;
    if (running && tx_full && (command & TX_ENABLE)) {
      if (line_matches) line_put(tx_byte);   // a mismatched far end cannot make sense of it
      tx_full = false;
    }
    uint8_t byte = 0, line_errors = 0;
    if (!running || !(command & RX_ENABLE)) {
      line_get(&byte);   // a receiver that is off loses what the line brings
      return;
    }
    if (rx_full) return;
    if (!injected.empty()) {
      std::tie(byte, line_errors) = injected.front();
      injected.pop_front();
    } else if (line_get(&byte)) {
      if (!line_matches) {
        byte = 0;
        line_errors = FRAMING_ERROR;
      }
    } else {
      return;
    }
    rx_byte = byte;
    rx_full = true;
    rx_break = line_errors & BREAK_DETECT;
    errors |= line_errors & (PARITY_ERROR | OVERRUN | FRAMING_ERROR);
  }

  void inject(uint8_t byte, uint8_t error_bits) { injected.emplace_back(byte, error_bits); }

 private:
  bool tx_full = false, rx_full = false, rx_break = false;
  uint8_t tx_byte = 0, rx_byte = 0, errors = 0;
  std::deque<std::pair<uint8_t, uint8_t>> injected;
};

// ---- 8253 interval timer: counter 2 is the USART's baud-rate clock ----
class Timer8253 {
 public:
  uint16_t count[3] = {0, 0, 0};
  uint8_t control[3] = {0x36, 0x76, 0xB6};

  void write_control(uint8_t value) {
    int counter = value >> 6;
    if (counter == 3) return;
    if ((value & 0x30) == 0) return;   // counter latch: reads are not modelled beyond the count
    control[counter] = value;
    low_next[counter] = true;
  }
  void write_count(int counter, uint8_t value) {
    switch ((control[counter] >> 4) & 3) {
      case 1: count[counter] = value; break;
      case 2: count[counter] = static_cast<uint16_t>(value << 8); break;
      default:
        if (low_next[counter])
          count[counter] = static_cast<uint16_t>((count[counter] & 0xFF00) | value);
        else
          count[counter] = static_cast<uint16_t>((count[counter] & 0x00FF) | (value << 8));
        low_next[counter] = !low_next[counter];
    }
  }
  uint8_t read_count(int counter) {
    if (((control[counter] >> 4) & 3) == 2) return count[counter] >> 8;
    if (((control[counter] >> 4) & 3) == 1) return count[counter] & 0xFF;
    uint8_t v = low_next[counter] ? count[counter] & 0xFF : count[counter] >> 8;
    low_next[counter] = !low_next[counter];
    return v;
  }

 private:
  bool low_next[3] = {true, true, true};
};

// ---- 8259 interrupt controller (master) ----
class Pic8259 {
 public:
  uint8_t mask = 0x7C;   // timer, keyboard and the cascade open, as the BIOS leaves them
  uint8_t in_service = 0;
  uint8_t requests = 0;
  uint8_t vector_base = 0x08;

  void write(unsigned port, uint8_t value) {
    if (port == PIC_COMMAND) {
      if (value & 0x10) {   // ICW1
        init_step = 2;
        single = value & 0x02;
        needs_icw4 = value & 0x01;
        mask = 0;
        in_service = 0;
        read_in_service = false;
      } else if (value & 0x08) {   // OCW3
        if (value & 0x02) read_in_service = value & 0x01;
      } else {   // OCW2
        int level = value & 7;
        switch (value & 0xE0) {
          case 0x20: end_highest(); break;                       // non-specific EOI
          case 0x60: in_service &= ~(1u << level); break;        // specific EOI
          default: break;
        }
      }
      return;
    }
    switch (init_step) {
      case 2:
        vector_base = value & 0xF8;
        init_step = single ? (needs_icw4 ? 4 : 0) : 3;
        return;
      case 3: init_step = needs_icw4 ? 4 : 0; return;
      case 4: init_step = 0; return;
      default: mask = value;
    }
  }
  uint8_t read(unsigned port) const {
    if (port == PIC_MASK) return mask;
    return read_in_service ? in_service : requests;
  }

  // Level-sensitive requests; at most one delivery per service point, so the
  // interrupted program always makes progress.
  void deliver(uint8_t lines) {
    requests = lines;
    for (int level = 0; level < 8; ++level) {
      uint8_t bit = static_cast<uint8_t>(1u << level);
      if (in_service & bit) return;   // this level or a higher one is being served
      if (!(lines & bit) || (mask & bit)) continue;
      if (!interrupts_enabled()) return;
      in_service |= bit;
      if (level == RS232C_IRQ) ++irq4_count;
      raise_interrupt(vector_base + level);
      return;
    }
  }

 private:
  int init_step = 0;
  bool single = false, needs_icw4 = false, read_in_service = false;
  void end_highest() {
    for (int level = 0; level < 8; ++level)
      if (in_service & (1u << level)) {
        in_service &= ~(1u << level);
        return;
      }
  }
};

// ---- the machine ----
struct Machine {
  Usart8251 usart;
  Timer8253 timer;
  Pic8259 pic;
  uint8_t port_c = 0xB8;        // PC0-PC2 (RS-232C interrupt enables) off
  uint8_t port_b = 0x80;        // RS-232C: CD and CS asserted (active low), no ring
};
Machine machine;

// RS-232C interrupt enables in port C: receive ready, transmitter empty, transmit ready.
constexpr uint8_t ENABLE_RXRDY = 0x01, ENABLE_TXEMPTY = 0x02, ENABLE_TXRDY = 0x04;

uint8_t irq_lines() {
  const Usart8251& u = machine.usart;
  bool irq4 = ((machine.port_c & ENABLE_RXRDY) && u.rxrdy_pin()) ||
              ((machine.port_c & ENABLE_TXEMPTY) && u.txempty_pin()) ||
              ((machine.port_c & ENABLE_TXRDY) && u.txrdy_pin());
  return irq4 ? static_cast<uint8_t>(1u << RS232C_IRQ) : 0;
}

void service() {
  machine.usart.exchange(pc98_line_matches());
  machine.pic.deliver(irq_lines());
}

uint8_t read_port(void*, unsigned port) {
  uint8_t v = 0xFF;
  switch (port) {
    case PIC_COMMAND:
    case PIC_MASK: v = machine.pic.read(port); break;
    case USART_DATA: v = machine.usart.read_data(); break;
    case USART_CONTROL: v = machine.usart.status(); break;
    case SYSTEM_PORT_B: v = machine.port_b; break;
    case SYSTEM_PORT_C: v = machine.port_c; break;
    case TIMER_COUNTER_0:
    case TIMER_COUNTER_0 + 2:
    case TIMER_COUNTER_0 + 4: v = machine.timer.read_count((port - TIMER_COUNTER_0) / 2); break;
    default: break;
  }
  trace(port, v, false);
  return v;
}

void write_port(void*, unsigned port, uint8_t value) {
  trace(port, value, true);
  switch (port) {
    case PIC_COMMAND:
    case PIC_MASK: machine.pic.write(port, value); break;
    case USART_DATA: machine.usart.write_data(value); break;
    case USART_CONTROL: machine.usart.write_control(value); break;
    case SYSTEM_PORT_C: machine.port_c = value; break;
    case SYSTEM_CONTROL:
      if (value & 0x80) {
        machine.port_c = 0;   // a mode word clears the output latches
      } else {
        uint8_t bit = static_cast<uint8_t>(1u << ((value >> 1) & 7));
        machine.port_c = (value & 1) ? machine.port_c | bit : machine.port_c & ~bit;
      }
      break;
    case IO_WAIT: ++io_wait_count; break;
    case TIMER_COUNTER_0:
    case TIMER_COUNTER_0 + 2:
    case TIMER_COUNTER_0 + 4: machine.timer.write_count((port - TIMER_COUNTER_0) / 2, value); break;
    case TIMER_CONTROL: machine.timer.write_control(value); break;
    default: break;
  }
}

constexpr unsigned MACHINE_PORTS[] = {PIC_COMMAND,   PIC_MASK,        USART_DATA,          USART_CONTROL,
                                     SYSTEM_PORT_B, SYSTEM_PORT_C,   SYSTEM_CONTROL,      IO_WAIT,
                                     TIMER_COUNTER_0, TIMER_COUNTER_0 + 2, TIMER_COUNTER_0 + 4, TIMER_CONTROL};

}  // namespace

void pc98_machine_start() {
  machine = Machine{};
  int_dc_reset();
  trace_log.clear();
  tracing = false;
  io_wait_count = 0;
  irq4_count = 0;
  for (unsigned port : MACHINE_PORTS) io_map(port, port, &machine, read_port, write_port);
  poke_byte(BIOS_WORK_SEGMENT, BIOS_MACHINE_BYTE, 0x00);
  set_service_hook(service);
}

void pc98_machine_stop() {
  set_service_hook(nullptr);
  for (unsigned port : MACHINE_PORTS) io_map(port, port, nullptr, nullptr, nullptr);
}

bool pc98_clock_is_8mhz_family() {
  return peek_byte(BIOS_WORK_SEGMENT, BIOS_MACHINE_BYTE) & CLOCK_FAMILY_8MHZ;
}

unsigned long pc98_timer_clock_hz() { return pc98_clock_is_8mhz_family() ? 1996800 : 2457600; }

uint16_t pc98_timer_divisor() { return machine.timer.count[2]; }
uint8_t pc98_timer_control() { return machine.timer.control[2]; }
uint8_t pc98_usart_mode() { return machine.usart.mode; }
uint8_t pc98_usart_command() { return machine.usart.command; }
bool pc98_usart_takes_mode() { return machine.usart.expect == Usart8251::Expect::Mode; }
uint8_t pc98_usart_status() { return machine.usart.status(); }
uint8_t pc98_port_c() { return machine.port_c; }
uint8_t pc98_pic_mask() { return machine.pic.mask; }
uint8_t pc98_pic_in_service() { return machine.pic.in_service; }
unsigned long pc98_irq4_deliveries() { return irq4_count; }
unsigned long pc98_io_waits() { return io_wait_count; }

unsigned pc98_line_bps() {
  static constexpr unsigned FACTOR[4] = {0, 1, 16, 64};
  unsigned factor = FACTOR[machine.usart.mode & 3];
  uint8_t timer_mode = (machine.timer.control[2] >> 1) & 7;
  if (!factor || (timer_mode != 2 && timer_mode != 3 && timer_mode != 6 && timer_mode != 7)) return 0;
  unsigned long divisor = machine.timer.count[2] ? machine.timer.count[2] : 65536;
  return static_cast<unsigned>(pc98_timer_clock_hz() / (factor * divisor));
}

bool pc98_line_matches() {
  unsigned bps = pc98_line_bps();
  bool speed = bps * 50 >= LINE_BPS * 49 && bps * 50 <= LINE_BPS * 51;   // within 2 %
  bool eight_bits_no_parity = (machine.usart.mode & 0x1C) == 0x0C;
  return speed && eight_bits_no_parity;
}

void pc98_usart_inject(uint8_t byte, uint8_t error_bits) { machine.usart.inject(byte, error_bits); }

void pc98_trace(bool on) {
  tracing = on;
  if (on) trace_log.clear();
}

const std::vector<PortAccess>& pc98_trace_log() { return trace_log; }
