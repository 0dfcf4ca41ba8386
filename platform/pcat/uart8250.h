// An 8250/16450 UART: the registers as fields, read and write decoded by
// offset and the divisor-latch bit, one routine that recomputes the
// identification register and the interrupt output by the part's priorities.
#pragma once

#include <cstdint>

struct UartRegisters {
  uint8_t rbr, thr, ier, iir, lcr, mcr, lsr, msr, dll, dlm;
  bool thr_full;       // a byte written to the holding register not yet on the line
  bool thre_pending;   // the transmitter-empty interrupt condition
  bool irq;            // interrupt output as it reaches the bus (gated by OUT2)
};

class Uart8250 {
 public:
  enum Offset { DATA = 0, IER = 1, IIR = 2, LCR = 3, MCR = 4, LSR = 5, MSR = 6 };
  enum LsrBits : uint8_t {
    LSR_DR = 0x01, LSR_OE = 0x02, LSR_PE = 0x04, LSR_FE = 0x08, LSR_BI = 0x10,
    LSR_THRE = 0x20, LSR_TEMT = 0x40, LSR_ERRORS = 0x1E,
  };

  // get/put reach the far end of the line; irq_changed follows the
  // interrupt output on every change so an edge-triggered controller sees
  // each rising edge.
  using LineGet = bool (*)(uint8_t* byte);
  using LinePut = void (*)(uint8_t byte);
  using IrqChanged = void (*)(bool level);
  void connect(LineGet get, LinePut put, IrqChanged irq_changed);

  void reset();
  uint8_t read(unsigned offset);
  void write(unsigned offset, uint8_t value);

  // One step of the line: the byte in the holding register goes out (and
  // the holding register is empty again, which raises the transmitter-empty
  // interrupt), and a byte comes in if the receive register is free.
  void service();

  // While held, a written byte stays in the holding register: the
  // transmitter looks busy, as it does on a real line between two bytes.
  void hold_transmitter(bool hold) { hold_transmitter_ = hold; }

  // The cable's signals (CTS, DSR, DCD) as the far end gives them; a change
  // sets the delta bits, as the part does.
  void set_cable(bool up);

  UartRegisters registers() const;
  bool irq() const { return irq_; }

 private:
  bool divisor_latch() const { return (lcr_ & 0x80) != 0; }
  void update_interrupt();

  LineGet get_ = nullptr;
  LinePut put_ = nullptr;
  IrqChanged irq_changed_ = nullptr;
  uint8_t rbr_ = 0, thr_ = 0, ier_ = 0, iir_ = 1, lcr_ = 0, mcr_ = 0;
  uint8_t lsr_ = LSR_THRE | LSR_TEMT, msr_ = 0, dll_ = 0, dlm_ = 0;
  bool thr_full_ = false;
  bool thre_pending_ = false;
  bool irq_ = false;
  bool hold_transmitter_ = false;
};
