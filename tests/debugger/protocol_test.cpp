// The monitor protocol against a scripted monitor peer: the exact bytes the
// host sends, what it takes from the monitor's answers, the pacing of its
// data bytes and ESC at every wait.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "support/harness.h"
#include "platform/console/scripted_console.h"
#include "platform/dos/dos.h"
#include "platform/line/line.h"
#include "platform/pcat/pcat_machine.h"
#include "src/drivers/link_driver.h"
#include "src/link/protocol.h"
#include "src/state/screen_state.h"

namespace {

// A monitor that answers each command line the moment its CR (and, for the
// writes, its '@') arrives. Stages listed in `silent_at` get no answer, so
// that the host waits there until ESC.
struct Peer {
  std::string heard;                 // every byte the host sent
  std::deque<uint8_t> answer;        // bytes queued for the host
  std::string line;                  // the command line being typed
  std::string before_at;             // text the monitor prints before its '@'
  std::string silent_at;             // "sync", "at", "data", "block-at"
  int data_cut = 256;                // page bytes sent before stalling ("data")
  uint8_t memory[256];               // what a page read returns
  int expecting = 0;                 // raw bytes still to take after '@'
  bool block_pending = false;        // waits for the host's '@'
  std::vector<uint8_t> received;     // the raw bytes of a write
  std::vector<unsigned long> delay_at_byte;   // delay() calls when each raw byte arrived
  int block_size = 0;
};
Peer peer;

void queue(const std::string& s)
{
  for (char c : s) peer.answer.push_back(uint8_t(c));
}

void finish_line()
{
  std::string l = peer.line;
  peer.line.clear();
  if (l.empty()) {
    if (peer.silent_at != "sync") queue("\r\n>");
    return;
  }
  if (l.rfind("bms ", 0) == 0) {
    if (peer.silent_at == "at") return;
    queue(peer.before_at);
    queue("@");
    for (int i = 0; i < peer.data_cut; ++i) peer.answer.push_back(peer.memory[i]);
    if (peer.data_cut == 256) queue("\r\n>");
    return;
  }
  peer.block_size = l.rfind("bmr ", 0) == 0 ? 256 : 32;
  peer.block_pending = true;
}

void peer_put(uint8_t byte)
{
  peer.heard.push_back(char(byte));
  if (peer.expecting > 0) {
    peer.received.push_back(byte);
    peer.delay_at_byte.push_back(delay_calls());
    if (--peer.expecting == 0) queue("\r\n>");
    return;
  }
  if (peer.block_pending) {
    if (byte != '@') return;
    peer.block_pending = false;
    if (peer.silent_at == "block-at") return;
    queue(peer.before_at);
    queue("@");
    peer.expecting = peer.block_size;
    return;
  }
  if (byte == '\r') finish_line();
  else peer.line.push_back(char(byte));
}

bool peer_get(uint8_t* byte)
{
  if (peer.answer.empty()) return false;
  *byte = peer.answer.front();
  peer.answer.pop_front();
  return true;
}

bool peer_idle() { return peer.answer.empty(); }

const LinePeer ScriptedMonitor = {peer_get, peer_put, peer_idle};

class ProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    peer = Peer{};
    for (int i = 0; i < 256; ++i) peer.memory[i] = uint8_t(255 - i);
    peer_link_start(&ScriptedMonitor);
    ScreenSize = {80, 25};
    link_new_command();
  }
  void TearDown() override { peer_link_stop(); }
  static std::string sent() { return peer.heard; }
};

// Lets the UART hand its last byte to the line (a few service points).
void settle()
{
  for (int i = 0; i < 50; ++i) service_point();
}

std::string with_data(std::string prefix, const std::vector<uint8_t>& data, const std::string& tail)
{
  for (uint8_t b : data) prefix.push_back(char(b));
  return prefix + tail;
}

TEST_F(ProtocolTest, PageReadSendsTheAddressWithoutLeadingZeros)
{
  struct Case {
    uint32_t address;
    const char* line;
  };
  static constexpr Case Cases[] = {
      {0, "bms 0"}, {0x400, "bms 400"}, {0x8005C, "bms 8005C"}, {0xFFFFFF00u, "bms FFFFFF00"},
  };
  for (const Case& c : Cases) {
    peer.heard.clear();
    EXPECT_EQ(read_page(c.address), 0);
    // sync, the command line, then the closing sync
    EXPECT_EQ(sent(), std::string("\r") + c.line + "\r\r") << c.line;
    for (int i = 0; i < 256; ++i) ASSERT_EQ(MemoryPage[i] & 0xFF, 255 - i) << i;
  }
}

TEST_F(ProtocolTest, PageReadSkipsEchoAndTextUpToTheFirstAtSign)
{
  // '@' and '>' inside the data must not disturb the transfer.
  peer.memory[0] = '@';
  peer.memory[1] = '>';
  peer.memory[255] = '@';
  peer.memory[128] = '>';
  peer.before_at = "bms 400\r\nreading > memory\r\n";
  EXPECT_EQ(read_page(0x400), 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(MemoryPage[i] & 0xFF, peer.memory[i]) << i;
  // Nothing was left behind for the next exchange: it sees a clean prompt.
  peer.heard.clear();
  peer.memory[0] = 0x11;
  EXPECT_EQ(read_page(0x500), 0);
  EXPECT_EQ(MemoryPage[0] & 0xFF, 0x11);
  EXPECT_EQ(sent(), "\rbms 500\r\r");
}

TEST_F(ProtocolTest, PageReadSendsNoPause)
{
  unsigned long before = delay_calls();
  read_page(0x400);
  EXPECT_EQ(delay_calls(), before);
}

TEST_F(ProtocolTest, PageWriteSendsEveryEntryWithAPauseAfterEachByte)
{
  std::vector<uint8_t> data(256);
  for (int i = 0; i < 256; ++i) {
    data[i] = uint8_t(i * 7 + 3);
    MemoryPage[i] = uint16_t(0xA500 | data[i]);   // only the low byte goes out
  }
  data[10] = '@';
  MemoryPage[10] = '@';
  data[11] = '>';
  MemoryPage[11] = 0xFF00 | '>';
  peer.before_at = "bmr 1000\r\n";
  unsigned long before = delay_calls();
  write_page(0x1000);
  EXPECT_EQ(sent(), with_data("\rbmr 1000\r@", data, "\r"));
  ASSERT_EQ(peer.received, data);
  EXPECT_EQ(delay_calls() - before, 256u);
  // One pause between each pair of bytes on the monitor's side.
  for (int i = 1; i < 256; ++i) ASSERT_EQ(peer.delay_at_byte[i] - peer.delay_at_byte[i - 1], 1u) << i;
  for (int i = 0; i < 256; ++i) ASSERT_EQ(StagingBuffer[i], data[i]) << i;
}

TEST_F(ProtocolTest, CommandBlockSendsThirtyTwoBytes)
{
  std::vector<uint8_t> block(32);
  for (int i = 0; i < 32; ++i) {
    block[i] = uint8_t(0x40 + i);
    MemoryPage[i] = block[i];
  }
  unsigned long before = delay_calls();
  send_command_block(COMMAND_BLOCK_ADDRESS);
  EXPECT_EQ(sent(), with_data("\rmesr 80F8C\r@", block, "\r"));
  EXPECT_EQ(delay_calls() - before, 32u);
  for (int i = 1; i < 32; ++i) ASSERT_EQ(peer.delay_at_byte[i] - peer.delay_at_byte[i - 1], 1u) << i;
}

TEST_F(ProtocolTest, StartCommandBlockDoesNotWaitForTheMonitor)
{
  std::vector<uint8_t> block(32, 0);
  for (int i = 0; i < 32; ++i) MemoryPage[i] = 0;
  start_command_block(COMMAND_BLOCK_ADDRESS);
  EXPECT_EQ(sent(), with_data("\rmesr 80F8C\r@", block, ""));
}

TEST_F(ProtocolTest, RefreshRegistersOverwritesTheFirstTwelveCommandBlockBytes)
{
  for (int i = 0; i < 256; ++i) MemoryPage[i] = uint16_t(0x80 + i);   // left over from earlier
  for (int i = 0; i < REGISTER_AREA_SIZE; ++i) RegisterArea[i] = 0xEE;
  CommandBlock[0] = 0x12;
  for (int i = 0; i < 256; ++i) peer.memory[i] = uint8_t(i ^ 0x5A);
  refresh_registers();
  // The block: bytes 0-3 from CommandBlock with code 7, 4-31 as MemoryPage held them.
  ASSERT_EQ(peer.received.size(), 32u);
  EXPECT_EQ(peer.received[0], 0x12);
  EXPECT_EQ(peer.received[1], 0xEE);
  EXPECT_EQ(peer.received[3], CMD_STORE_REGISTERS);
  for (int i = 4; i < 32; ++i) ASSERT_EQ(peer.received[i], 0x80 + i) << i;
  std::string expected = "\rmesr 80F8C\r@";
  for (uint8_t b : peer.received) expected.push_back(char(b));
  EXPECT_EQ(sent(), expected + "\rbms 8005C\r\r");
  for (int i = 0; i < 256; ++i) ASSERT_EQ(RegisterArea[i], peer.memory[i]) << i;
  for (int i = 0; i < 12; ++i) EXPECT_EQ(CommandBlock[i], peer.memory[244 + i]) << i;
  for (int i = 12; i < 32; ++i) EXPECT_EQ(CommandBlock[i], 0xEE) << i;
}

TEST_F(ProtocolTest, EscapeDuringSyncSendsDotAndCarriageReturn)
{
  peer.silent_at = "sync";
  script_key('x');   // other keys are read and dropped
  script_key(27);
  monitor_sync();
  settle();
  EXPECT_EQ(sent(), "\r.\r");
  EXPECT_TRUE(script_done());
}

// ESC at any wait sends the monitor back to its prompt at once.
TEST_F(ProtocolTest, EscapeWhileWaitingForThePromptSendsDotAndCarriageReturn)
{
  peer.silent_at = "sync";
  script_key(27);
  EXPECT_EQ(monitor_wait_prompt(), 27);
  settle();
  EXPECT_EQ(sent(), ".\r");
  EXPECT_TRUE(script_done());
}

TEST_F(ProtocolTest, EscapeDuringAPageReadLeavesTheOldPage)
{
  for (const char* stage : {"at", "data"}) {
    link_new_command();
    for (int i = 0; i < 256; ++i) MemoryPage[i] = 0x33;
    peer = Peer{};
    peer.silent_at = stage;
    peer.data_cut = std::strcmp(stage, "data") == 0 ? 100 : 256;
    for (int i = 0; i < 256; ++i) peer.memory[i] = 0x77;
    script_key(27);
    EXPECT_EQ(read_page(0x400), 27) << stage;
    // No closing sync after an abandoned read: the monitor is sent back to its prompt.
    EXPECT_EQ(sent(), "\rbms 400\r.\r") << stage;
    for (int i = 0; i < 256; ++i) ASSERT_EQ(MemoryPage[i], 0x33) << stage << i;
    EXPECT_TRUE(script_done());
    // One ESC ends the whole command: its later exchanges send nothing.
    EXPECT_EQ(read_page(0x500), 27) << stage;
    EXPECT_EQ(sent(), "\rbms 400\r.\r") << stage;
    // The next command starts clean.
    link_new_command();
    peer = Peer{};
    for (int i = 0; i < 256; ++i) peer.memory[i] = uint8_t(i);
    EXPECT_EQ(read_page(0), 0);
    EXPECT_EQ(MemoryPage[9] & 0xFF, 9) << stage;
  }
}

TEST_F(ProtocolTest, EscapeBeforeTheMonitorsAtSignSendsNoData)
{
  peer.silent_at = "block-at";
  for (int i = 0; i < 256; ++i) MemoryPage[i] = 0x55;
  script_key(27);
  EXPECT_EQ(write_page(0x2000), 27);
  EXPECT_EQ(sent(), "\rbmr 2000\r@.\r");
  link_new_command();
  peer.block_pending = false;   // as the monitor drops a transfer that stopped
  script_key(27);
  EXPECT_EQ(send_command_block(COMMAND_BLOCK_ADDRESS), 27);
  EXPECT_EQ(sent(), "\rbmr 2000\r@.\r\rmesr 80F8C\r@.\r");
  EXPECT_TRUE(script_done());
}

// The link's messages on the bottom row, from column 45.
// タ−ゲットが応答しません Esc で中止
const std::string NOT_ANSWERING =
    "\x83^\x81|\x83Q\x83" "b\x83g\x82\xaa\x89\x9e\x93\x9a\x82\xb5\x82\xdc\x82\xb9\x82\xf1 Esc \x82\xc5\x92\x86\x8e~";
// タ−ゲットが応答しませんでした
const std::string NO_ANSWER =
    "\x83^\x81|\x83Q\x83" "b\x83g\x82\xaa\x89\x9e\x93\x9a\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd";
// 回線が切れています / 回線が戻りました
const std::string LINE_GONE = "\x89\xf1\x90\xfc\x82\xaa\x90\xd8\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7";
const std::string LINE_BACK = "\x89\xf1\x90\xfc\x82\xaa\x96\xdf\x82\xe8\x82\xdc\x82\xb5\x82\xbd";

std::string bottom_message(size_t length) { return screen_text(45, 25, int(length)); }

bool notice_shown() { return bottom_message(NOT_ANSWERING.size()) == NOT_ANSWERING; }

// A monitor that stays silent: the wait says so on the bottom row, and the
// ESC typed once it does gives the exchange up.
TEST_F(ProtocolTest, ASilentMonitorIsReportedAndOneEscapeGivesUp)
{
  for (const char* stage : {"sync", "at", "data"}) {
    SCOPED_TRACE(stage);
    link_new_command();
    peer = Peer{};
    peer.silent_at = stage;
    peer.data_cut = 100;
    script_gate(notice_shown);   // the key waits for the notice
    script_key(27);
    EXPECT_EQ(read_page(0x400), 27);
    EXPECT_TRUE(script_done());
    EXPECT_EQ(bottom_message(NO_ANSWER.size()), NO_ANSWER) << screen_dump();
    EXPECT_EQ(sent().substr(sent().size() - 2), ".\r");
    script_gate(line_idle);
  }
}

// A line that goes fails every exchange at once, without a key; when it is
// back the next command says so and goes through.
TEST_F(ProtocolTest, ALineThatGoesFailsAtOnceAndIsUsedAgainWhenItIsBack)
{
  line_peer_present(false);
  EXPECT_EQ(read_page(0x400), 27);
  EXPECT_EQ(bottom_message(LINE_GONE.size()), LINE_GONE) << screen_dump();
  EXPECT_EQ(write_page(0x400), 27);
  EXPECT_FALSE(refresh_registers());
  EXPECT_EQ(sent(), "") << "nothing reached the far end";
  line_peer_present(true);
  link_new_command();
  EXPECT_EQ(bottom_message(LINE_BACK.size()), LINE_BACK) << screen_dump();
  EXPECT_EQ(read_page(0x400), 0);
  EXPECT_EQ(MemoryPage[1] & 0xFF, 254);
}

TEST_F(ProtocolTest, RegisterImageFieldsAreBigEndian)
{
  set_image_long(REG_SR, 0x27000000u);
  EXPECT_EQ(RegisterImage[68], 0x27);
  EXPECT_EQ(RegisterImage[69], 0x00);
  EXPECT_EQ(RegisterImage[70], 0x00);
  EXPECT_EQ(RegisterImage[71], 0x00);
  set_image_long(REG_BP0 + 28, 0x12345678u);
  EXPECT_EQ(RegisterImage[240], 0x12);
  EXPECT_EQ(RegisterImage[243], 0x78);
  EXPECT_EQ(image_long(REG_BP0 + 28), 0x12345678u);
}

}  // namespace
