// The whole program against a line with faults on it: the built-in board's
// monitor as a peer that goes silent or loses the '@' of a page write.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "src/drivers/link_driver.h"
#include "src/link/protocol.h"
#include "support/harness.h"

namespace {

// タ−ゲットが応答しませんでした / 中止しました
const std::string NO_ANSWER =
    "\x83^\x81|\x83Q\x83" "b\x83g\x82\xaa\x89\x9e\x93\x9a\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd";
const std::string GIVEN_UP = "\x92\x86\x8e~\x82\xb5\x82\xdc\x82\xb5\x82\xbd";

// PC as RegisterImage holds it, as the register window shows it.
std::string image_pc()
{
  char text[16];
  std::snprintf(text, sizeof text, "%08x", unsigned(image_long(REG_PC)));
  return text;
}

class LineFaultTest : public ::testing::Test {
 protected:
  void SetUp() override { harness_start_board_peer(80, 25); }
  void TearDown() override { harness_stop(); }
};

// A target that never answers: the start-up says so, and the one ESC typed
// then ends it, as ESC at the readiness prompt does.
TEST_F(LineFaultTest, StartUpAgainstASilentTargetSaysSoAndEndsOnOneEscape)
{
  board_peer_fault(BoardFault::Silent);
  answer_ready();
  next_key_waits_for(link_notice_shown);
  press(Key::Escape);
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(keys_handed(), 2) << "the readiness key and one ESC";
  EXPECT_NE(find_row(NO_ANSWER), 0) << screen();
}

// The dump read of a target gone silent, given up: no byte is shown as a
// value, and the bottom row says that the target did not answer.
TEST_F(LineFaultTest, AnAbandonedDumpReadShowsNoValues)
{
  answer_ready();
  checkpoint([] { board_peer_fault(BoardFault::Silent); });
  press(Key::F2);
  next_key_waits_for(link_notice_shown);
  press(Key::Escape);
  checkpoint([] {
    EXPECT_EQ(text_at(1, 2, 4), "400 ") << screen();
    EXPECT_EQ(text_at(11, 2, 48), std::string(" --") + " -- -- -- -- -- -- -- -- -- -- -- -- -- -- --") << screen();
    EXPECT_EQ(row_text(3).find("00"), std::string::npos) << screen();
    EXPECT_EQ(text_at(45, 25, int(NO_ANSWER.size())), NO_ANSWER) << screen();
  });
  press_quit();
  EXPECT_EQ(harness_run(), 1);
}

// The monitor's '@' of a record's page write is lost: once the wait says so
// and ESC gives it up, the monitor is still in its data phase, but the host
// sends nothing more until the monitor has dropped the transfer. Nothing is
// stored, and the load does not say "complete".
TEST_F(LineFaultTest, APageWriteWhoseAtSignIsLostStoresNothing)
{
  char pattern[] = "/tmp/dbg68-faults-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::ofstream("t.s19", std::ios::binary) << "S107100001020304DE\nS9030000FC\n";
  const std::vector<uint8_t> before = board_peer_memory(0x1000, 256);

  answer_ready();
  press(Key::Right, 8);   // s file load
  press(Key::Space);
  type_text("0\r");
  checkpoint([] { board_peer_fault(BoardFault::DropWriteAtSign); });
  type_text("t.s19\r");
  next_key_waits_for(link_notice_shown);
  press(Key::Escape);
  checkpoint([] {
    EXPECT_EQ(row_text(25).find("complete"), std::string::npos) << screen();
    EXPECT_EQ(text_at(45, 25, int(GIVEN_UP.size())), GIVEN_UP) << screen();
  });
  press(Key::F2);   // the line works again: the dump reads its page
  checkpoint([] { EXPECT_EQ(text_at(11, 2, 6), " 41 f8") << screen(); });
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  EXPECT_EQ(board_peer_memory(0x1000, 256), before) << "nothing of the write, nor of the commands after it, was stored";
  if (chdir("/") == 0) std::system(("rm -rf " + dir).c_str());
}

// One ESC ends a counted trace, not one step of it: no further step is
// started (a million of them would never end), the registers are read back
// once, and the monitor is at its prompt for the next command at once.
TEST(TraceEscape, OneEscapeEndsTheWholeTrace)
{
  harness_start(80, 25);
  answer_ready();
  press(Key::Right, 6);   // trace
  press(Key::Space);
  type_text("1000000\r");
  static int shown_step = -1;
  next_key_waits_for([] {
    // Some steps have run: the progress field counts them.
    const std::string field = text_at(55, 25, 14);
    const size_t slash = field.find("/1000000");
    if (slash == std::string::npos || slash == 0) return false;
    shown_step = std::atoi(field.c_str());
    return shown_step >= 3;
  });
  press(Key::Escape);
  checkpoint([] {
    EXPECT_EQ(text_at(45, 25, int(GIVEN_UP.size())), GIVEN_UP) << screen();
    EXPECT_EQ(text_at(57, 25, 12), std::string(12, ' ')) << "the progress field is cleared";
    EXPECT_TRUE(line_idle()) << "the monitor is at its prompt";
    EXPECT_EQ(text_at(73, 17, 8), image_pc()) << "the registers were read back where the target stopped";
  });
  press(Key::F2);   // the next command goes through at once
  checkpoint([] { EXPECT_EQ(text_at(11, 2, 6), " 41 f8") << screen(); });
  press_quit();
  EXPECT_EQ(harness_run(), 1);
  harness_stop();
}

// The unpaced built-in board takes bytes as fast as they come: the 2 ms
// pause after each data byte serves nothing there and is left out (it stays
// for a serial device and for a paced board; see the protocol's own tests).
TEST(UnpacedBoard, PageWritesAndCommandBlocksGoWithoutPauses)
{
  harness_start(80, 25);
  serial_open();
  for (int i = 0; i < 256; ++i) MemoryPage[i] = uint16_t(i);
  const unsigned long before = delay_calls();
  EXPECT_EQ(write_page(0x3000), 0);
  EXPECT_EQ(send_command_block(COMMAND_BLOCK_ADDRESS), 0);
  EXPECT_EQ(delay_calls(), before);
  EXPECT_EQ(read_page(0x3000), 0);
  EXPECT_EQ(MemoryPage[200] & 0xFF, 200);
  serial_close();
  harness_stop();
}

}  // namespace
