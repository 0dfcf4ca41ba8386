#include "platform/pcat/uart8250.h"

namespace {
constexpr uint8_t IER_RECEIVED = 0x01;
constexpr uint8_t IER_TRANSMIT_EMPTY = 0x02;
constexpr uint8_t IER_LINE_STATUS = 0x04;
constexpr uint8_t IER_MODEM_STATUS = 0x08;
constexpr uint8_t MCR_OUT2 = 0x08;
constexpr uint8_t MSR_DELTAS = 0x0F;
// CTS, DSR and DCD asserted: the cable is connected and the far end ready.
constexpr uint8_t MSR_CABLE_UP = 0xB0;

// Identification codes, highest priority first.
constexpr uint8_t IIR_LINE_STATUS = 0x06;
constexpr uint8_t IIR_RECEIVED = 0x04;
constexpr uint8_t IIR_TRANSMIT_EMPTY = 0x02;
constexpr uint8_t IIR_MODEM_STATUS = 0x00;
constexpr uint8_t IIR_NONE = 0x01;
}  // namespace

void Uart8250::connect(LineGet get, LinePut put, IrqChanged irq_changed) {
  get_ = get;
  put_ = put;
  irq_changed_ = irq_changed;
}

void Uart8250::reset() {
  rbr_ = thr_ = ier_ = lcr_ = mcr_ = dll_ = dlm_ = 0;
  lsr_ = LSR_THRE | LSR_TEMT;
  msr_ = MSR_CABLE_UP;
  thr_full_ = false;
  thre_pending_ = false;
  hold_transmitter_ = false;
  update_interrupt();
}

void Uart8250::update_interrupt() {
  if ((ier_ & IER_LINE_STATUS) && (lsr_ & LSR_ERRORS)) {
    iir_ = IIR_LINE_STATUS;
  } else if ((ier_ & IER_RECEIVED) && (lsr_ & LSR_DR)) {
    iir_ = IIR_RECEIVED;
  } else if ((ier_ & IER_TRANSMIT_EMPTY) && thre_pending_) {
    iir_ = IIR_TRANSMIT_EMPTY;
  } else if ((ier_ & IER_MODEM_STATUS) && (msr_ & MSR_DELTAS)) {
    iir_ = IIR_MODEM_STATUS;
  } else {
    iir_ = IIR_NONE;
  }
  bool level = iir_ != IIR_NONE && (mcr_ & MCR_OUT2);
  if (level != irq_) {
    irq_ = level;
    if (irq_changed_) irq_changed_(level);
  }
}

uint8_t Uart8250::read(unsigned offset) {
  uint8_t value = 0xFF;
  switch (offset & 7) {
    case DATA:
      if (divisor_latch()) return dll_;
      value = rbr_;
      lsr_ &= ~LSR_DR;
      break;
    case IER:
      return divisor_latch() ? dlm_ : ier_;
    case IIR:
      value = iir_;
      if (value == IIR_TRANSMIT_EMPTY) thre_pending_ = false;   // reading the cause clears it
      break;
    case LCR:
      return lcr_;
    case MCR:
      return mcr_;
    case LSR:
      value = lsr_;
      lsr_ &= ~LSR_ERRORS;
      break;
    case MSR:
      value = msr_;
      msr_ &= ~MSR_DELTAS;
      break;
    default:
      return 0xFF;
  }
  update_interrupt();
  return value;
}

void Uart8250::write(unsigned offset, uint8_t value) {
  switch (offset & 7) {
    case DATA:
      if (divisor_latch()) {
        dll_ = value;
        return;
      }
      thr_ = value;
      thr_full_ = true;
      lsr_ &= ~(LSR_THRE | LSR_TEMT);
      thre_pending_ = false;
      break;
    case IER:
      if (divisor_latch()) {
        dlm_ = value;
        return;
      }
      // Enabling the transmitter-empty interrupt while the holding register
      // is already empty signals it at once.
      if (!(ier_ & IER_TRANSMIT_EMPTY) && (value & IER_TRANSMIT_EMPTY) && (lsr_ & LSR_THRE)) {
        thre_pending_ = true;
      }
      ier_ = value & 0x0F;
      break;
    case LCR:
      lcr_ = value;
      break;
    case MCR:
      mcr_ = value & 0x1F;
      break;
    default:
      return;   // IIR, LSR and MSR are read-only here
  }
  update_interrupt();
}

void Uart8250::service() {
  if (thr_full_ && !hold_transmitter_) {
    if (put_) put_(thr_);
    thr_full_ = false;
    lsr_ |= LSR_THRE | LSR_TEMT;
    thre_pending_ = true;   // one transmitter-empty interrupt for every byte sent
  }
  uint8_t byte;
  if (!(lsr_ & LSR_DR) && get_ && get_(&byte)) {   // never overruns: bytes wait in the line
    rbr_ = byte;
    lsr_ |= LSR_DR;
  }
  update_interrupt();
}

void Uart8250::set_cable(bool up) {
  const uint8_t signals = up ? MSR_CABLE_UP : 0;
  if ((msr_ & MSR_CABLE_UP) == signals) return;
  msr_ = uint8_t(signals | (msr_ & MSR_DELTAS) | 0x0B);   // delta CTS, DSR and DCD
  update_interrupt();
}

UartRegisters Uart8250::registers() const {
  return {rbr_, thr_, ier_, iir_, lcr_, mcr_, lsr_, msr_, dll_, dlm_, thr_full_, thre_pending_, irq_};
}
