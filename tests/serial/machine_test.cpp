// The emulated PC/AT devices on their own: the 8250's registers and
// interrupt identification, the 8259's mask, in-service and end of
// interrupt, the BIOS data area.
#include <gtest/gtest.h>

#include "serial_peer.h"

namespace {

constexpr unsigned RBR = 0x2F8, IER = 0x2F9, IIR = 0x2FA, LCR = 0x2FB, MCR = 0x2FC, LSR = 0x2FD, MSR = 0x2FE;
constexpr uint8_t OUT2 = 0x08;

int deliveries;
uint8_t last_iir;
void counting_handler() {
  ++deliveries;
  last_iir = pcat_uart_registers().iir;
}
// A handler that answers the 8259 but leaves the UART's cause alone.
void eoi_handler() {
  ++deliveries;
  outp(0x20, 0x20);
}

class Machine : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedPeer::start();
    deliveries = 0;
    set_vector(0x0B, counting_handler);
    outp(0x21, inp(0x21) & ~0x08);   // IRQ3 unmasked
  }
};

TEST_F(Machine, BiosDataAreaNamesCom2At2F8) { EXPECT_EQ(peek_word(0x40, 2), 0x2F8); }

TEST_F(Machine, DivisorLatchBitSwitchesTheFirstTwoPorts) {
  outp(LCR, 0x83);
  outp(RBR, 12);
  outp(IER, 0x01);
  EXPECT_EQ(inp(RBR), 12);
  EXPECT_EQ(inp(IER), 0x01);
  outp(LCR, 0x03);
  EXPECT_EQ(inp(IER), 0x00) << "the interrupt enable register was not written";
  run_service_points(3);
  EXPECT_TRUE(ScriptedPeer::from_host.empty()) << "a divisor write is not a byte sent";
  UartRegisters r = pcat_uart_registers();
  EXPECT_EQ(r.dll, 12);
  EXPECT_EQ(r.dlm, 1);
}

// Identification by the part's priorities: received data before
// transmitter empty; each cause cleared its own way.
TEST_F(Machine, IdentificationFollowsThePriorities) {
  outp(IER, 0x03);   // enabling transmitter empty while empty signals it at once
  EXPECT_EQ(pcat_uart_registers().iir, 2);
  ScriptedPeer::to_host = {0x55};
  service_point();
  EXPECT_EQ(pcat_uart_registers().iir, 4) << "received data outranks transmitter empty";
  EXPECT_EQ(inp(LSR) & 0x61, 0x61);
  EXPECT_EQ(inp(RBR), 0x55);
  EXPECT_EQ(inp(IIR), 2);
  EXPECT_EQ(inp(IIR), 1) << "reading the identification clears transmitter empty";
  outp(RBR, 0x20);
  EXPECT_EQ(pcat_uart_registers().lsr & 0x60, 0x00) << "holding register full";
  EXPECT_EQ(inp(IIR), 2) << "the service point at the read sent the byte";
  EXPECT_EQ(ScriptedPeer::from_host, std::vector<uint8_t>{0x20});
  outp(RBR, 0x21);
  EXPECT_EQ(pcat_uart_registers().iir, 1) << "writing the holding register clears it too";
  EXPECT_EQ(inp(MSR) & 0xB0, 0xB0) << "CTS, DSR and DCD up";
}

TEST_F(Machine, TheReceiverTakesAByteOnlyWhenEmpty) {
  ScriptedPeer::to_host = {1, 2};
  run_service_points(5);
  EXPECT_EQ(ScriptedPeer::to_host.size(), 1u) << "the second byte waits in the line";
  EXPECT_EQ(inp(LSR) & 0x03, 0x01) << "data ready, never an overrun";
  EXPECT_EQ(inp(RBR), 1);
  EXPECT_EQ(inp(RBR), 2);
}

struct GateCase {
  uint8_t mcr;
  uint8_t pic_mask;
  bool flag;
  int expected;
};
class Gating : public Machine, public ::testing::WithParamInterface<GateCase> {};

TEST_P(Gating, OnlyOut2AnUnmaskedLineAndASetFlagDeliver) {
  const GateCase& c = GetParam();
  outp(0x21, c.pic_mask);
  outp(MCR, c.mcr);
  outp(IER, 0x01);
  if (!c.flag) disable();
  ScriptedPeer::to_host = {0x41};
  run_service_points(4);
  EXPECT_EQ(deliveries, c.expected);
  EXPECT_EQ(pcat_uart_registers().irq, (c.mcr & OUT2) != 0);
  if (!c.flag) {
    enable();   // a pending request is taken at the next service point
    EXPECT_EQ(deliveries, (c.mcr & OUT2) && !(c.pic_mask & 0x08) ? 1 : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Gating,
                         ::testing::Values(GateCase{0x0B, 0xB0, true, 1}, GateCase{0x03, 0xB0, true, 0},
                                           GateCase{0x0B, 0xB8, true, 0}, GateCase{0x0B, 0xB0, false, 0}));

TEST_F(Machine, InServiceBlocksTheLineUntilEndOfInterrupt) {
  outp(MCR, 0x0B);
  outp(IER, 0x01);
  ScriptedPeer::to_host = {0x41};
  run_service_points(3);
  ASSERT_EQ(deliveries, 1);
  EXPECT_EQ(last_iir, 4);
  EXPECT_EQ(pcat_pic_registers().isr, 0x08) << "no end of interrupt yet";

  // A new edge while IRQ3 is in service waits in the request register.
  (void)inp(RBR);
  ScriptedPeer::to_host = {0x42};
  run_service_points(3);
  EXPECT_EQ(deliveries, 1);
  EXPECT_EQ(pcat_pic_registers().irr, 0x08);
  outp(0x20, 0x0A);   // OCW3: read the request register
  EXPECT_EQ(inp(0x20), 0x08);
  outp(0x20, 0x0B);   // OCW3: read the in-service register
  EXPECT_EQ(inp(0x20), 0x08);

  outp(0x20, 0x20);   // non-specific end of interrupt
  run_service_points(1);
  EXPECT_EQ(deliveries, 2);
}

TEST_F(Machine, ALevelThatStaysHighGivesNoSecondInterrupt) {
  // Edge-triggered, as on the PC/AT: a handler that leaves the cause in
  // place is not entered again.
  set_vector(0x0B, eoi_handler);
  outp(MCR, 0x0B);
  outp(IER, 0x02);
  run_service_points(10);
  EXPECT_EQ(deliveries, 1);
  EXPECT_EQ(pcat_pic_registers().isr, 0);
  (void)inp(IIR);   // the cause goes, the line falls ...
  outp(RBR, 0x30);  // ... and rises again when the byte has gone
  run_service_points(3);
  EXPECT_EQ(deliveries, 2);
}

}  // namespace
