#include "platform/pcat/pic8259.h"

#include "platform/dos/dos.h"

void Pic8259::reset(uint8_t mask) {
  irr_ = isr_ = levels_ = 0;
  imr_ = mask;
  read_isr_ = false;
}

uint8_t Pic8259::read(unsigned port) {
  if (port & 1) return imr_;
  return read_isr_ ? isr_ : irr_;
}

void Pic8259::write(unsigned port, uint8_t value) {
  if (port & 1) {
    imr_ = value;
    return;
  }
  if ((value & 0x18) == 0x08) {            // OCW3
    if (value & 0x02) read_isr_ = (value & 0x01) != 0;
    return;
  }
  if ((value & 0x18) != 0) return;         // ICW1: not modelled
  switch (value & 0xE0) {                  // OCW2
    case 0x20:                             // non-specific EOI: the highest level in service
      for (int level = 0; level < 8; ++level) {
        if (isr_ & (1u << level)) {
          isr_ &= ~(1u << level);
          break;
        }
      }
      break;
    case 0x60:                             // specific EOI
      isr_ &= ~(1u << (value & 7));
      break;
    default:
      break;
  }
}

void Pic8259::set_request(int line, bool level) {
  uint8_t bit = static_cast<uint8_t>(1u << line);
  if (level && !(levels_ & bit)) irr_ |= bit;   // rising edge
  if (!level) irr_ &= ~bit;                      // withdrawn before it was acknowledged
  levels_ = level ? (levels_ | bit) : (levels_ & ~bit);
}

void Pic8259::deliver() {
  uint8_t requests = irr_ & ~imr_;
  if (!requests || !interrupts_enabled()) return;
  int level = 0;
  while (!(requests & (1u << level))) ++level;
  if (isr_ & ((2u << level) - 1)) return;   // that level or a higher one is being served
  irr_ &= ~(1u << level);
  isr_ |= 1u << level;
  raise_interrupt(VECTOR_BASE + level);
}
