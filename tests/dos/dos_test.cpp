#include "platform/dos/dos.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

int handler_runs = 0;
bool flag_inside_handler = true;
void count_handler() {
  ++handler_runs;
  flag_inside_handler = interrupts_enabled();
}

int hook_runs = 0;
void nesting_hook() {
  ++hook_runs;
  service_point();   // a port access from inside the hook must not recurse
}

uint8_t last_written = 0;
uint8_t read_port(void*, unsigned port) { return static_cast<uint8_t>(port & 0xFF); }
void write_port(void*, unsigned, uint8_t value) { last_written = value; }

}  // namespace

TEST(Interrupts, HandlerRunsWithTheFlagClearAndOnlyWhenEnabled) {
  set_vector(0x0B, count_handler);
  EXPECT_EQ(get_vector(0x0B), count_handler);
  disable();
  EXPECT_FALSE(raise_interrupt(0x0B));
  EXPECT_EQ(handler_runs, 0);
  enable();
  EXPECT_TRUE(raise_interrupt(0x0B));
  EXPECT_EQ(handler_runs, 1);
  EXPECT_FALSE(flag_inside_handler);
  EXPECT_TRUE(interrupts_enabled());
}

TEST(ServicePoints, NestedServicePointsAreSkipped) {
  set_service_hook(nesting_hook);
  service_point();
  EXPECT_EQ(hook_runs, 1);
  inp(0x100);   // a port access is a service point
  EXPECT_EQ(hook_runs, 2);
  set_service_hook(nullptr);
}

TEST(PortBus, MappedPortsReachTheirDeviceAndOthersFloat) {
  io_map(0x2F8, 0x2FE, nullptr, read_port, write_port);
  EXPECT_EQ(inp(0x2FA), 0xFA);
  EXPECT_EQ(inpw(0x2FB), 0xFCFB);   // low byte from the port, high byte from the next
  outp(0x2FC, 0x0B);
  EXPECT_EQ(last_written, 0x0B);
  EXPECT_EQ(inp(0x3F8), 0xFF);
  io_unmap_all();
  EXPECT_EQ(inp(0x2FA), 0xFF);
}

TEST(LowMemory, WordsAreLittleEndianAtSegmentTimesSixteenPlusOffset) {
  poke_word(0x40, 2, 0x2F8);
  EXPECT_EQ(peek_byte(0, 0x402), 0xF8);
  EXPECT_EQ(peek_byte(0, 0x403), 0x02);
  EXPECT_EQ(peek_word(0x40, 2), 0x2F8);
}

TEST(TextFiles, ReadAsDosTextMode) {
  std::string path = testing::TempDir() + "dos_text_test.txt";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("S1\r\nab\rc\n\x1Aignored", f);
  std::fclose(f);
  int h = dos_open_text(path.c_str());
  ASSERT_GE(h, 0);
  std::string got;
  for (int c; (c = dos_read_char(h)) >= 0;) got += static_cast<char>(c);
  EXPECT_EQ(got, "S1\nab\rc\n");
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(dos_close(h), -1);
  EXPECT_EQ(dos_open_text("/nonexistent/file.s28"), -1);
  EXPECT_EQ(dos_read_char(h), -1);
}

// Ctrl-Z ends the file for good, as MS-DOS text mode did; a rewind starts
// over, and a block read takes the bytes as they are.
TEST(TextFiles, CtrlZEndsTheFileUntilRewound) {
  std::string path = testing::TempDir() + "dos_ctrl_z_test.txt";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("ab\r\x1A" "cd\r\n", f);
  std::fclose(f);
  int h = dos_open_text(path.c_str());
  ASSERT_GE(h, 0);
  std::string got;
  for (int i = 0; i < 8; ++i)
    if (int c = dos_read_char(h); c >= 0) got += static_cast<char>(c);
  EXPECT_EQ(got, "ab\r");
  ASSERT_EQ(dos_rewind(h), 0);
  char block[16] = {};
  EXPECT_EQ(dos_read_block(h, block, sizeof block), 8);
  EXPECT_EQ(std::string(block), "ab\r\x1A" "cd\r\n");
  EXPECT_EQ(dos_read_block(h, block, sizeof block), 0);
  EXPECT_EQ(dos_close(h), 0);
  std::remove(path.c_str());
}

TEST(TextFiles, OnlyRegularFilesOpen) {
  EXPECT_EQ(dos_open_text(testing::TempDir().c_str()), DOS_NOT_A_FILE);
  EXPECT_EQ(dos_open_text("/dev/null"), DOS_NOT_A_FILE);
}

TEST(Delay, CountsCallsWhenTheRealWaitIsOff) {
  set_real_delay(false);
  unsigned long before = delay_calls();
  for (int i = 0; i < 256; ++i) delay(2);
  EXPECT_EQ(delay_calls() - before, 256u);
}
