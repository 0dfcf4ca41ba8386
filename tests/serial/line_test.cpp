// Which far end the line opens, by the settings.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "serial_peer.h"
#include "src/drivers/pcat/pcat_serial.h"

namespace {

// The built-in board answers a CR with its prompt.
bool board_prompts() {
  pcat_machine_start();
  serial_open();
  serial_send_wait('\r');
  for (int waited = 0; waited < 10000; ++waited) {   // at most 10 s
    delay(1);
    if (rx_count == 0) continue;
    uint8_t b = 0;
    serial_receive(&b);
    if (b == '>') return true;
  }
  return false;
}

struct BoardCase {
  const char* device;   // DBG68_COM2, nullptr for unset
  const char* speed;    // DBG68_BOARD_BPS, nullptr for unset
};
class BuiltInBoard : public ::testing::TestWithParam<BoardCase> {};

TEST_P(BuiltInBoard, StandsAtTheEndWhenNoDeviceIsNamed) {
  const BoardCase& c = GetParam();
  if (c.device) setenv("DBG68_COM2", c.device, 1); else unsetenv("DBG68_COM2");
  if (c.speed) setenv("DBG68_BOARD_BPS", c.speed, 1); else unsetenv("DBG68_BOARD_BPS");
  ASSERT_TRUE(line_open("DBG68_COM2"));
  EXPECT_TRUE(board_prompts());
  serial_close();
  line_close();
}

INSTANTIATE_TEST_SUITE_P(Settings, BuiltInBoard,
                         ::testing::Values(BoardCase{nullptr, nullptr}, BoardCase{"", nullptr},
                                           BoardCase{nullptr, "9600"}, BoardCase{"", ""}));

TEST(LineSettings, ABoardSpeedThatIsNotANumberIsRefused) {
  for (const char* speed : {"fast", "9600bps", "-1", "0", "99999999999"}) {
    ChildResult r = run_child([speed] {
      unsetenv("DBG68_COM2");
      setenv("DBG68_BOARD_BPS", speed, 1);
      return line_open("DBG68_COM2") ? 0 : 1;
    });
    EXPECT_EQ(r.status, 1) << speed;
    EXPECT_NE(r.error_text.find(std::string("DBG68_BOARD_BPS=") + speed), std::string::npos) << r.error_text;
  }
}

}  // namespace
