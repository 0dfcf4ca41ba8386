// The master 8259 of the PC/AT as the system uses it: edge-triggered
// requests, fixed priorities (IR0 highest), the mask register, the
// in-service register, non-specific and specific end of interrupt, and the
// OCW3 choice of reading the request or in-service register at the command
// port. Initialisation words are not modelled: the BIOS set-up (vectors 08h
// to 0Fh) is fixed.
#pragma once

#include <cstdint>

struct PicRegisters {
  uint8_t irr, isr, imr;
};

class Pic8259 {
 public:
  static constexpr int VECTOR_BASE = 0x08;

  void reset(uint8_t mask);
  uint8_t read(unsigned port);      // 0x20: IRR or ISR (OCW3), 0x21: IMR
  void write(unsigned port, uint8_t value);
  void set_request(int line, bool level);

  // Delivers the highest-priority unmasked request that no equal or higher
  // level in service blocks, if the CPU accepts interrupts now.
  void deliver();

  PicRegisters registers() const { return {irr_, isr_, imr_}; }

 private:
  uint8_t irr_ = 0, isr_ = 0, imr_ = 0xFF;
  uint8_t levels_ = 0;   // the request inputs, for edge detection
  bool read_isr_ = false;
};
