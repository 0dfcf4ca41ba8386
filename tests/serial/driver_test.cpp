// The COM2 driver against the emulated UART and 8259, with a scripted far end.
#include <gtest/gtest.h>

#include <vector>

#include "serial_peer.h"
#include "src/drivers/pcat/pcat_serial.h"

namespace {

constexpr uint8_t IIR_NONE = 1;
constexpr uint8_t IIR_TRANSMIT_EMPTY = 2;

// Wraps the driver's handler at vector 0x0B and records, for every entry,
// why the UART asked and what the transmit queue looked like afterwards.
struct HandlerEntry {
  uint8_t cause;            // the identification register on entry
  bool sent_a_byte;         // the handler wrote the holding register
  uint8_t iir_after;
  uint16_t queue_write, queue_read;
};
std::vector<HandlerEntry> entries;

void recording_handler() {
  HandlerEntry e{};
  e.cause = pcat_uart_registers().iir;
  serial_interrupt();
  UartRegisters after = pcat_uart_registers();
  e.sent_a_byte = after.thr_full;
  e.iir_after = after.iir;
  e.queue_write = TransmitQueue.write;
  e.queue_read = TransmitQueue.read;
  entries.push_back(e);
}

class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedPeer::start();
    serial_open();
    run_service_points(4);   // the transmitter-empty interrupt of the enable is taken
    ASSERT_EQ(get_vector(COM2_VECTOR), serial_interrupt);
    set_vector(COM2_VECTOR, recording_handler);
    entries.clear();
  }

  // Lets the far end's bytes in, one service point at a time.
  void receive_all() {
    ASSERT_TRUE(service_until([] { return ScriptedPeer::to_host.empty() && !(pcat_uart_registers().lsr & 1); }));
  }

  static void expect_receive_empty() {
    EXPECT_EQ(rx_count, 0);
    EXPECT_EQ(ReceiveBuffer.write, 0);
    EXPECT_EQ(ReceiveBuffer.read, 0);
  }
};

TEST_F(Driver, FlushEmptiesBufferQueueAndTheByteHeldInTheUart) {
  ScriptedPeer::to_host = {1, 2, 3};
  receive_all();
  ASSERT_EQ(rx_count, 3);
  entries.clear();

  // A burst under way and a byte waiting in the receiver, not yet taken.
  disable();
  ASSERT_EQ(serial_queue_send(0x41), 0);
  ASSERT_EQ(serial_queue_send(0x42), 0);
  ScriptedPeer::to_host = {4};
  service_point();
  ASSERT_TRUE(pcat_uart_registers().lsr & 1);

  serial_flush();
  enable();
  EXPECT_TRUE(entries.empty()) << "nothing stale is delivered after the flush";
  expect_receive_empty();
  EXPECT_EQ(TransmitQueue.write, 0);
  EXPECT_EQ(TransmitQueue.read, 0);
  EXPECT_EQ(TransmitQueue.pending, 0);
  EXPECT_FALSE(pcat_uart_registers().lsr & 1);

  run_service_points(10);
  EXPECT_EQ(rx_count, 0) << "the byte the UART held must not come back";
  EXPECT_EQ(ScriptedPeer::from_host, std::vector<uint8_t>{0x41}) << "the queued byte was dropped";
}

TEST_F(Driver, TwoThousandBytesFillTheBufferAndTheRestAreLost) {
  constexpr int SENT = 2005;
  std::vector<uint8_t> bytes;
  for (int i = 0; i < SENT; ++i) bytes.push_back(static_cast<uint8_t>(i * 7 + i / 256));
  ScriptedPeer::to_host.assign(bytes.begin(), bytes.end());
  receive_all();

  EXPECT_EQ(rx_count, 2000);
  EXPECT_EQ(ReceiveBuffer.write, 2000);
  EXPECT_EQ(ReceiveBuffer.read, 0);
  EXPECT_EQ(ReceiveBuffer.data[2000], bytes[SENT - 1]) << "later bytes overwrite the spare slot";

  for (int i = 0; i < 2000; ++i) {
    uint8_t b = 0;
    serial_receive(&b);
    ASSERT_EQ(b, bytes[i]) << "byte " << i;
  }
  expect_receive_empty();
}

TEST_F(Driver, ReadingTheLastWaitingByteResetsTheBuffer) {
  ScriptedPeer::to_host = {10, 11, 12};
  receive_all();
  uint8_t b = 0;
  serial_receive(&b);
  serial_receive(&b);
  EXPECT_EQ(b, 11);
  EXPECT_EQ(ReceiveBuffer.read, 2) << "no reset while a byte still waits";
  EXPECT_EQ(ReceiveBuffer.write, 3);
  EXPECT_EQ(rx_count, 1);

  serial_receive(&b);
  EXPECT_EQ(b, 12);
  expect_receive_empty();

  ScriptedPeer::to_host = {13};
  receive_all();
  EXPECT_EQ(ReceiveBuffer.data[0], 13);
  EXPECT_EQ(ReceiveBuffer.write, 1);
  EXPECT_EQ(rx_count, 1);
}

TEST_F(Driver, ReceiveOnAnEmptyBufferLeavesTheCallersByte) {
  uint8_t b = 0x5A;
  serial_receive(&b);
  EXPECT_EQ(b, 0x5A);
  expect_receive_empty();
}

TEST_F(Driver, EveryByteSentRaisesOneTransmitterEmptyInterruptThatIsOnlyAcknowledged) {
  const std::vector<uint8_t> bytes = {0x62, 0x6D, 0x73, 0x20, 0x0D};
  for (uint8_t byte : bytes) serial_send_wait(byte);
  run_service_points(20);

  EXPECT_EQ(ScriptedPeer::from_host, bytes);
  ASSERT_EQ(entries.size(), bytes.size());
  for (const HandlerEntry& e : entries) {
    EXPECT_EQ(e.cause, IIR_TRANSMIT_EMPTY);
    EXPECT_FALSE(e.sent_a_byte) << "an idle queue sends nothing";
    EXPECT_EQ(e.iir_after, IIR_NONE) << "the interrupt is acknowledged";
    EXPECT_EQ(e.queue_write, 0);
    EXPECT_EQ(e.queue_read, 0);
  }
  EXPECT_EQ(pcat_pic_registers().isr, 0) << "every entry ended with an end of interrupt";
}

TEST_F(Driver, SendReportsABusyTransmitterAndWritesNothing) {
  pcat_uart_hold_transmitter(true);
  EXPECT_EQ(serial_try_send(0x31), 0);
  EXPECT_EQ(serial_try_send(0x32), 1);
  EXPECT_EQ(pcat_uart_registers().thr, 0x31);
  pcat_uart_hold_transmitter(false);
  serial_send_wait(0x33);
  run_service_points(4);
  EXPECT_EQ(ScriptedPeer::from_host, (std::vector<uint8_t>{0x31, 0x33}));
}

TEST_F(Driver, QueueSendOfThreeBytesOnAnIdleQueue) {
  disable();   // hold the interrupts off to look at each step
  ASSERT_EQ(serial_queue_send(0xA1), 0);
  EXPECT_EQ(TransmitQueue.write, 1);
  EXPECT_TRUE(pcat_uart_registers().thr_full);
  EXPECT_EQ(pcat_uart_registers().thr, 0xA1) << "the first byte goes to the transmitter at once";
  ASSERT_EQ(serial_queue_send(0xA2), 0);
  ASSERT_EQ(serial_queue_send(0xA3), 0);
  EXPECT_EQ(TransmitQueue.write, 3);
  EXPECT_EQ(TransmitQueue.read, 0);
  EXPECT_EQ(TransmitQueue.pending, 3);
  EXPECT_EQ(TransmitQueue.data[0], 0xA2);
  EXPECT_EQ(TransmitQueue.data[1], 0xA3);
  enable();
  run_service_points(20);

  EXPECT_EQ(ScriptedPeer::from_host, (std::vector<uint8_t>{0xA1, 0xA2, 0xA3}));
  ASSERT_EQ(entries.size(), 3u);
  // The first two interrupts each send one queued byte, the third finds one
  // pending and ends the burst.
  EXPECT_TRUE(entries[0].sent_a_byte);
  EXPECT_EQ(entries[0].queue_read, 1);
  EXPECT_TRUE(entries[1].sent_a_byte);
  EXPECT_EQ(entries[1].queue_read, 2);
  EXPECT_FALSE(entries[2].sent_a_byte);
  EXPECT_EQ(entries[2].queue_write, 0);
  EXPECT_EQ(entries[2].queue_read, 0);
}

TEST_F(Driver, QueueSendRefusesABusyTransmitterAndAFullBurst) {
  pcat_uart_hold_transmitter(true);
  ASSERT_EQ(serial_try_send(0x00), 0);
  EXPECT_EQ(serial_queue_send(0x01), 1) << "idle queue, transmitter busy";
  EXPECT_EQ(TransmitQueue.write, 0);
  pcat_uart_hold_transmitter(false);
  run_service_points(4);
  ScriptedPeer::from_host.clear();

  pcat_uart_hold_transmitter(true);
  std::vector<uint8_t> accepted;
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(serial_queue_send(static_cast<uint8_t>(i)), 0) << i;
    accepted.push_back(static_cast<uint8_t>(i));
  }
  EXPECT_EQ(serial_queue_send(0xEE), 1) << "2000 pending";

  // Some of the burst leaves; the burst has still used its last slot.
  pcat_uart_hold_transmitter(false);
  ASSERT_TRUE(service_until([] { return ScriptedPeer::from_host.size() >= 100; }));
  disable();
  EXPECT_LT(TransmitQueue.pending, 2000);
  EXPECT_EQ(serial_queue_send(0xEF), 0) << "slot 1999 is the last";
  accepted.push_back(0xEF);
  EXPECT_EQ(TransmitQueue.write, 2001);
  EXPECT_EQ(serial_queue_send(0xF0), 1) << "no queue slot beyond 1999";
  enable();

  ASSERT_TRUE(service_until([] { return TransmitQueue.write == 0 && !pcat_uart_registers().thr_full; }));
  run_service_points(4);
  EXPECT_EQ(ScriptedPeer::from_host, accepted);
  EXPECT_EQ(serial_queue_send(0x55), 0) << "an idle queue takes a new burst";
}

TEST_F(Driver, BytesReceivedWhileSendingArriveInOrder) {
  ScriptedPeer::to_host = {0x3E, 0x20, 0x30};
  for (uint8_t byte : std::vector<uint8_t>{0x6D, 0x65, 0x73, 0x72}) serial_send_wait(byte);
  receive_all();
  std::vector<uint8_t> got;
  while (rx_count) {
    uint8_t b;
    serial_receive(&b);
    got.push_back(b);
  }
  EXPECT_EQ(got, (std::vector<uint8_t>{0x3E, 0x20, 0x30}));
  EXPECT_EQ(ScriptedPeer::from_host, (std::vector<uint8_t>{0x6D, 0x65, 0x73, 0x72}));
  EXPECT_EQ(receive_count(), 0u);
}

// ---- open and close ----

void previous_handler() {}

struct PriorState {
  InterruptHandler vector;
  uint8_t ier, lcr, mcr;
  uint8_t pic_mask;
};

class OpenClose : public ::testing::TestWithParam<PriorState> {};

TEST_P(OpenClose, CloseRestoresVectorAndUartRegisters) {
  const PriorState& prior = GetParam();
  ScriptedPeer::start();
  set_vector(COM2_VECTOR, prior.vector);
  outp(0x21, prior.pic_mask);
  outp(0x2FB, 0x80);
  outp(0x2F8, 0x30);   // 2400 bps, as a BIOS may have left it
  outp(0x2F9, 0x00);
  outp(0x2FB, 0x00);
  outp(0x2F9, prior.ier);
  outp(0x2FB, prior.lcr);
  outp(0x2FC, prior.mcr);

  EXPECT_EQ(serial_open(), 0);
  UartRegisters open = pcat_uart_registers();
  EXPECT_EQ(get_vector(COM2_VECTOR), serial_interrupt);
  EXPECT_EQ(open.dll, 12);
  EXPECT_EQ(open.dlm, 0);
  EXPECT_EQ(open.lcr, 0x03);
  EXPECT_EQ(open.mcr, 0x0B);
  EXPECT_EQ(open.ier, 0x03);
  EXPECT_EQ(pcat_pic_registers().imr & 0x08, 0);

  serial_flush();
  serial_close();
  UartRegisters closed = pcat_uart_registers();
  EXPECT_EQ(get_vector(COM2_VECTOR), prior.vector);
  EXPECT_EQ(closed.ier, prior.ier);
  EXPECT_EQ(closed.lcr, prior.lcr & 0x7F);
  EXPECT_EQ(closed.mcr, prior.mcr);
  EXPECT_EQ(pcat_pic_registers().imr, prior.pic_mask) << "IRQ3's mask bit as it was found";
  EXPECT_TRUE(interrupts_enabled());

  // Nothing is delivered to the restored vector from the silenced UART.
  ScriptedPeer::to_host = {0x41};
  run_service_points(5);
  EXPECT_EQ(pcat_pic_registers().isr, 0);
}

INSTANTIATE_TEST_SUITE_P(
    PriorStates, OpenClose,
    ::testing::Values(PriorState{nullptr, 0x00, 0x00, 0x00, 0xB8},              // as at power-on, IRQ3 masked
                      PriorState{previous_handler, 0x05, 0x1A, 0x01, 0xB0},    // another program's 7E1 set-up
                      PriorState{previous_handler, 0x00, 0x83, 0x03, 0x30}));  // left with the latch open
}  // namespace
