// The emulated PC-9801 with a scripted far end on the line, for tests of the
// RS-232C driver at the level of its ports.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "src/drivers/pc98/rs_driver.h"

struct TestPeer {
  std::deque<uint8_t> to_host;     // bytes the far end still has to send
  std::vector<uint8_t> from_host;  // bytes the far end has received
  std::function<void(uint8_t)> respond;   // when set, sees every byte received
  std::function<void()> watch;            // when set, runs whenever the USART looks for a byte
};
extern TestPeer Peer;

// Service points until the far end has sent everything and the USART has
// nothing left in either register (bounded).
void settle();

// The configuration of dbg68n98 on buffers of the given sizes.
RsConfig port_config(uint8_t flow_control = 0, uint16_t receive_size = 2048, uint16_t transmit_size = 2048);
void set_clock_family(bool eight_mhz);

class Pc98PortTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};
