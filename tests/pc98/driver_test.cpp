// The RS-232C driver against the emulated 8251, 8253, 8255 and 8259.
#include <string>

#include "platform/dos/dos.h"
#include "platform/pc98/pc98.h"
#include "port_test.h"

namespace {

constexpr uint8_t STATUS_RXRDY = 0x02, STATUS_FRAMING = 0x20, STATUS_BREAK = 0x40, LINE_ERRORS = 0x38;
constexpr uint8_t PC0 = 0x01, PC1 = 0x02, PC2 = 0x04;
constexpr uint8_t IRQ4 = 0x10;

std::string sent() { return std::string(Peer.from_host.begin(), Peer.from_host.end()); }
void arrive(const std::string& bytes) { Peer.to_host.insert(Peer.to_host.end(), bytes.begin(), bytes.end()); }

RsStatus status() {
  RsStatus s{};
  rs_status(&s);
  return s;
}

void dummy_handler() {}

// ---- the baud-rate clock ----

struct ClockCase {
  bool eight_mhz;
  unsigned long clock_hz;
};

class DivisorTest : public Pc98PortTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(DivisorTest, EveryBaudIndexProgramsClockOverSixteenTimesTheSpeed) {
  set_clock_family(GetParam().eight_mhz);
  for (uint16_t index = 0; index <= 7; ++index) {
    RsConfig c = port_config();
    c.baud = index;
    ASSERT_EQ(rs_open(&c), 0);
    unsigned long bps = 75ul << index;
    EXPECT_EQ(pc98_timer_divisor(), GetParam().clock_hz / (16 * bps)) << "index " << index;
    EXPECT_EQ(pc98_timer_control(), 0xB6);
  }
}

TEST_P(DivisorTest, At9600BytesCrossTheLineBothWays) {
  set_clock_family(GetParam().eight_mhz);
  RsConfig c = port_config();
  ASSERT_EQ(rs_open(&c), 0);
  EXPECT_EQ(pc98_timer_divisor(), GetParam().eight_mhz ? 13 : 16);
  EXPECT_EQ(pc98_line_bps(), 9600u);
  rs_send('K');
  arrive("ok");
  settle();
  EXPECT_EQ(sent(), "K");
  uint8_t byte = 0;
  EXPECT_EQ(rs_receive(&byte) & LINE_ERRORS, 0);
  EXPECT_EQ(byte, 'o');
}

INSTANTIATE_TEST_SUITE_P(ClockFamilies, DivisorTest,
                         ::testing::Values(ClockCase{false, 2457600}, ClockCase{true, 1996800}),
                         [](const ::testing::TestParamInfo<ClockCase>& p) {
                           return p.param.eight_mhz ? "Clock1_9968MHz" : "Clock2_4576MHz";
                         });

TEST_F(Pc98PortTest, OpeningWithTheOtherFamilysTableGarblesTheLine) {
  set_clock_family(false);
  RsConfig c = port_config();
  ASSERT_EQ(rs_open(&c), 0);
  set_clock_family(true);   // the machine is really an 8 MHz one: divisor 16 is 7800 bps
  arrive("x");
  settle();
  uint8_t byte = 0;
  EXPECT_NE(rs_receive(&byte) & STATUS_FRAMING, 0);
}

// ---- the mode byte and the programming sequence ----

struct ModeCase {
  uint8_t data_bits, stop_bits, parity;
  uint8_t mode;
};

TEST_F(Pc98PortTest, ModeByteCombinesLengthStopBitsAndParity) {
  static constexpr ModeCase cases[] = {
      {3, 0, 0, 0x4E}, {0, 0, 0, 0x42}, {1, 1, 2, 0x96}, {2, 2, 1, 0xFA}, {3, 2, 2, 0xDE},
  };
  for (const ModeCase& m : cases) {
    RsConfig c = port_config();
    c.data_bits = m.data_bits;
    c.stop_bits = m.stop_bits;
    c.parity = m.parity;
    ASSERT_EQ(rs_open(&c), 0);
    EXPECT_EQ(pc98_usart_mode(), m.mode);
    EXPECT_EQ(pc98_usart_command(), 0x37);
    EXPECT_FALSE(pc98_usart_takes_mode());
  }
}

TEST_F(Pc98PortTest, OpenProgramsTimerUsartEnablesAndMaskInOrderWithWaits) {
  outp(0x02, 0xFF);
  outp(0x35, 0xFA);   // PC1 on, PC0 and PC2 off
  RsConfig c = port_config();
  pc98_trace(true);
  ASSERT_EQ(rs_open(&c), 0);
  pc98_trace(false);
  const PortAccess W5F{0x5F, 0, true};
  std::vector<PortAccess> expected = {{0x77, 0xB6, true}, {0x75, 0x10, true}, {0x75, 0x00, true}};
  for (uint8_t v : {0x00, 0x00, 0x00, 0x40, 0x4E, 0x37}) {
    expected.push_back({0x32, v, true});
    expected.push_back(W5F);
    expected.push_back(W5F);
  }
  expected.push_back({0x35, 0xFA, false});
  expected.push_back(W5F);
  expected.push_back({0x35, 0xFD, true});
  expected.push_back({0x02, 0xFF, false});
  expected.push_back({0x02, 0xEF, true});
  std::vector<PortAccess> log = pc98_trace_log();
  ASSERT_GE(log.size(), expected.size());
  log.resize(expected.size());   // what follows is the first interrupt
  EXPECT_EQ(log, expected);
  EXPECT_EQ(get_vector(RS_VECTOR), &rs_interrupt);
}

// ---- refusals ----

TEST_F(Pc98PortTest, BadConfigurationsAreRefusedAndChangeNothing) {
  RsConfig good = port_config();
  ASSERT_EQ(rs_open(&good), 0);
  arrive("z");
  settle();
  const uint8_t port_c = pc98_port_c(), mask = pc98_pic_mask();
  const uint16_t divisor = pc98_timer_divisor();

  struct Bad {
    const char* what;
    void (*spoil)(RsConfig&);
  };
  static constexpr Bad bad[] = {
      {"flow control 2", [](RsConfig& c) { c.flow_control = 2; }},
      {"data bits 4", [](RsConfig& c) { c.data_bits = 4; }},
      {"stop bits 3", [](RsConfig& c) { c.stop_bits = 3; }},
      {"parity 3", [](RsConfig& c) { c.parity = 3; }},
      {"data bits 0xFF", [](RsConfig& c) { c.data_bits = 0xFF; }},
      {"receive size 1", [](RsConfig& c) { c.receive_size = 1; }},
      {"transmit size 0", [](RsConfig& c) { c.transmit_size = 0; }},
      {"baud index 8", [](RsConfig& c) { c.baud = 8; }},
      {"no receive buffer", [](RsConfig& c) { c.receive_buffer = nullptr; }},
  };
  for (const Bad& b : bad) {
    RsConfig c = port_config(0, 16, 16);
    c.baud = 3;
    b.spoil(c);
    pc98_trace(true);
    EXPECT_EQ(rs_open(&c), -1) << b.what;
    pc98_trace(false);
    EXPECT_TRUE(pc98_trace_log().empty()) << b.what;
    EXPECT_EQ(status().receive_count, 1) << b.what;
  }
  EXPECT_EQ(pc98_port_c(), port_c);
  EXPECT_EQ(pc98_pic_mask(), mask);
  EXPECT_EQ(pc98_timer_divisor(), divisor);
  uint8_t byte = 0;
  rs_receive(&byte);
  EXPECT_EQ(byte, 'z');
}

TEST_F(Pc98PortTest, CloseWithoutOpenReturns0x100AndTouchesNothing) {
  set_vector(RS_VECTOR, dummy_handler);
  pc98_trace(true);
  EXPECT_EQ(rs_close(), 0x100);
  pc98_trace(false);
  EXPECT_TRUE(pc98_trace_log().empty());
  EXPECT_EQ(get_vector(RS_VECTOR), &dummy_handler);
}

// ---- what open saves and close restores ----

TEST_F(Pc98PortTest, CloseAfterReopenRestoresVectorIrq4MaskAndEnables) {
  set_vector(RS_VECTOR, dummy_handler);
  outp(0x02, 0xBC);
  outp(0x35, 0x4A);   // PC1 on, PC0 and PC2 off
  RsConfig c = port_config();
  ASSERT_EQ(rs_open(&c), 0);
  settle();
  EXPECT_EQ(pc98_pic_mask() & IRQ4, 0);
  EXPECT_EQ(pc98_port_c() & (PC0 | PC1), PC0);
  // Other bits change meanwhile; close puts back only what the driver owns.
  outp(0x02, pc98_pic_mask() | 0x01);
  outp(0x35, pc98_port_c() | 0x80);
  ASSERT_EQ(rs_open(&c), 0);   // as the program does before closing
  ASSERT_EQ(rs_close(), 0);
  EXPECT_EQ(get_vector(RS_VECTOR), &dummy_handler);
  EXPECT_EQ(pc98_pic_mask(), 0xBC | 0x01);
  EXPECT_EQ(pc98_port_c(), 0x4A | 0x80);
  EXPECT_EQ(rs_close(), 0x100);

  const unsigned long deliveries = pc98_irq4_deliveries();
  arrive("late");
  for (int i = 0; i < 100; ++i) service_point();   // the USART holds the first byte, unread
  EXPECT_EQ(pc98_irq4_deliveries(), deliveries);
  EXPECT_EQ(Peer.to_host.size(), 3u);
}

// ---- transmitting ----

TEST_F(Pc98PortTest, FirstSendEnablesTransmitInterruptWhichSendsAndTurnsItOff) {
  RsConfig c = port_config();
  ASSERT_EQ(rs_open(&c), 0);
  settle();
  ASSERT_EQ(pc98_port_c() & PC2, 0);   // nothing to send: the first interrupt turned it off
  disable();
  EXPECT_EQ(rs_send('A'), 0);
  EXPECT_EQ(pc98_port_c() & PC2, PC2);
  EXPECT_EQ(status().transmit_count, 1);
  const unsigned long deliveries = pc98_irq4_deliveries();
  enable();
  settle();
  EXPECT_EQ(sent(), "A");
  EXPECT_EQ(pc98_port_c() & PC2, 0);
  EXPECT_EQ(pc98_port_c() & PC0, PC0);
  EXPECT_EQ(pc98_irq4_deliveries(), deliveries + 1);
  EXPECT_EQ(status().transmit_count, 0);
  EXPECT_EQ(pc98_pic_in_service(), 0);
}

TEST_F(Pc98PortTest, QueuedBytesGoOutInOrderAcrossTheRingsWrap) {
  RsConfig c = port_config(0, 2048, 5);
  ASSERT_EQ(rs_open(&c), 0);
  for (const char* chunk : {"HEL", "LO, ", "WORLD"}) {
    disable();
    for (const char* p = chunk; *p; ++p) EXPECT_EQ(rs_send(static_cast<uint8_t>(*p)), 0);
    enable();
    settle();
  }
  EXPECT_EQ(sent(), "HELLO, WORLD");
  EXPECT_EQ(pc98_port_c() & PC2, 0);
}

TEST_F(Pc98PortTest, FullTransmitRingDropsTheByte) {
  RsConfig c = port_config(0, 2048, 4);
  ASSERT_EQ(rs_open(&c), 0);
  disable();
  for (uint8_t b : {'1', '2', '3', '4'}) EXPECT_EQ(rs_send(b), 0);
  EXPECT_EQ(rs_send('5'), 0xFF00);
  enable();
  settle();
  EXPECT_EQ(sent(), "1234");
}

// ---- receiving ----

TEST_F(Pc98PortTest, ReceivedBytesKeepTheirStatusAndAnEmptyRingStoresNothing) {
  RsConfig c = port_config(0, 6, 16);   // three entries, so the ring wraps
  ASSERT_EQ(rs_open(&c), 0);
  for (const char* chunk : {"ab", "cd"}) {
    arrive(chunk);
    settle();
    EXPECT_EQ(status().receive_count, 2);
    for (const char* p = chunk; *p; ++p) {
      uint8_t byte = 0;
      EXPECT_EQ(rs_receive(&byte) & STATUS_RXRDY, STATUS_RXRDY);
      EXPECT_EQ(byte, *p);
    }
  }
  uint8_t untouched = 0x5A;
  EXPECT_EQ(rs_receive(&untouched), 0);
  EXPECT_EQ(untouched, 0x5A);
}

TEST_F(Pc98PortTest, FullReceiveRingKeepsWhatItHoldsAndFlagsTheOverflow) {
  RsConfig c = port_config(0, 4, 16);   // two entries
  ASSERT_EQ(rs_open(&c), 0);
  arrive("xyz");
  settle();
  RsLineStatus line{};
  rs_line_status(&line);
  EXPECT_EQ(line.overflow, 0x20);
  EXPECT_EQ(status().receive_count, 2);
  uint8_t a = 0, b = 0;
  rs_receive(&a);
  rs_receive(&b);
  EXPECT_EQ(std::string({char(a), char(b)}), "xy");
}

TEST_F(Pc98PortTest, LineErrorsStayWithTheirByteAndAreCleared) {
  RsConfig c = port_config();
  ASSERT_EQ(rs_open(&c), 0);
  pc98_usart_inject('E', STATUS_FRAMING);
  pc98_usart_inject(0x00, STATUS_BREAK);   // a break: dropped
  arrive("F");
  settle();
  EXPECT_EQ(pc98_usart_status() & LINE_ERRORS, 0);   // the rewritten command byte reset them
  EXPECT_EQ(status().receive_count, 2);
  uint8_t byte = 0;
  EXPECT_NE(rs_receive(&byte) & STATUS_FRAMING, 0);
  EXPECT_EQ(byte, 'E');
  EXPECT_EQ(rs_receive(&byte) & LINE_ERRORS, 0);
  EXPECT_EQ(byte, 'F');
}

TEST_F(Pc98PortTest, FlushEmptiesBothRings) {
  RsConfig c = port_config();
  ASSERT_EQ(rs_open(&c), 0);
  arrive("abc");
  settle();
  disable();
  rs_send('1');
  rs_send('2');
  EXPECT_EQ(rs_flush(), 0);
  enable();
  settle();
  EXPECT_EQ(status().receive_count, 0);
  EXPECT_EQ(status().transmit_count, 0);
  EXPECT_EQ(sent(), "");
}

TEST_F(Pc98PortTest, BreakSetsTheCommandBitForThreeHundredMilliseconds) {
  RsConfig c = port_config();
  ASSERT_EQ(rs_open(&c), 0);
  settle();
  const unsigned long delays = delay_calls();
  pc98_trace(true);
  EXPECT_EQ(rs_send_break(), 0);
  pc98_trace(false);
  std::vector<PortAccess> commands;
  for (const PortAccess& a : pc98_trace_log())
    if (a.port == 0x32 && a.write) commands.push_back(a);
  EXPECT_EQ(commands, (std::vector<PortAccess>{{0x32, 0x3F, true}, {0x32, 0x37, true}}));
  EXPECT_EQ(delay_calls(), delays + 1);
  EXPECT_EQ(rs_command(0x27), 0);   // receiver and transmitter on, no error reset
  EXPECT_EQ(pc98_usart_command(), 0x27);
  EXPECT_EQ(rs_send_break(), 0);
  EXPECT_EQ(pc98_usart_command(), 0x27);
}

// ---- XON/XOFF ----

class FlowControlTest : public Pc98PortTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(FlowControlTest, Entry769SendsXoffAndReadingDownTo256SendsXon) {
  const bool xon_xoff = GetParam() == 1;
  RsConfig c = port_config(GetParam());
  ASSERT_EQ(rs_open(&c), 0);
  arrive(std::string(768, 'x'));
  settle();
  EXPECT_EQ(status().receive_count, 768);
  EXPECT_EQ(sent(), "");
  arrive("y");
  settle();
  EXPECT_EQ(status().receive_count, 769);
  EXPECT_EQ(sent(), xon_xoff ? "\x13" : "");
  EXPECT_EQ(status().receive_stopped, xon_xoff ? 1 : 0);

  uint8_t byte = 0;
  for (int i = 0; i < 769 - 257; ++i) rs_receive(&byte);
  settle();
  EXPECT_EQ(status().receive_count, 257);
  EXPECT_EQ(sent(), xon_xoff ? "\x13" : "");
  rs_receive(&byte);
  settle();
  EXPECT_EQ(sent(), xon_xoff ? "\x13\x11" : "");
  EXPECT_EQ(status().receive_stopped, 0);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithout, FlowControlTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<uint8_t>& p) { return p.param ? "XonXoff" : "None"; });

TEST_F(Pc98PortTest, ReceivedXoffHoldsTransmissionUntilXon) {
  RsConfig c = port_config(1);
  ASSERT_EQ(rs_open(&c), 0);
  arrive("\x13");
  settle();
  EXPECT_EQ(status().transmit_held, 1);
  rs_send('a');
  settle();
  EXPECT_EQ(sent(), "");
  arrive("\x11");
  settle();
  EXPECT_EQ(sent(), "a");
  EXPECT_EQ(status().transmit_held, 0);
  EXPECT_EQ(status().receive_count, 0);   // both were consumed
}

TEST_F(Pc98PortTest, WithoutFlowControlXonAndXoffAreData) {
  RsConfig c = port_config(0);
  ASSERT_EQ(rs_open(&c), 0);
  arrive("\x13\x11");
  settle();
  EXPECT_EQ(status().receive_count, 2);
  rs_send('a');
  settle();
  EXPECT_EQ(sent(), "a");
}

}  // namespace
