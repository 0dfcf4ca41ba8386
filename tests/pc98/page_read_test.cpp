// A page read of dbg68n98 against a scripted monitor on the line: its
// progress mark on the bottom row, the cursor, and no closing prompt sync.
#include <string>

#include "platform/console/scripted_console.h"
#include "platform/pc98/pc98.h"
#include "port_test.h"
#include "src/link/protocol.h"
#include "src/state/screen_state.h"

namespace {

constexpr int MARK_COLUMN = 80 - 5, BOTTOM = 25;

// Answers CR with a prompt and "bms <address>" with text, '@', 256 bytes
// (the low byte of each offset, '@' and '>' among them) and a prompt.
void monitor(bool answer_reads) {
  static std::string line;
  line.clear();
  Peer.respond = [answer_reads](uint8_t byte) {
    if (byte != '\r') {
      line.push_back(char(byte));
      return;
    }
    std::string reply = "\r\n";
    if (line.rfind("bms ", 0) == 0) {
      if (!answer_reads) return;
      reply += "ready @";
      for (int i = 0; i < 256; ++i) reply.push_back(char(i));
      reply += "\r\n";
    }
    reply += "K>";
    line.clear();
    Peer.to_host.insert(Peer.to_host.end(), reply.begin(), reply.end());
  };
}

std::string sent() { return std::string(Peer.from_host.begin(), Peer.from_host.end()); }

class PageReadTest : public Pc98PortTest {
 protected:
  void SetUp() override {
    Pc98PortTest::SetUp();
    scripted_console_start(80, BOTTOM);
    ScreenSize = {80, BOTTOM};
    link_prepare();
    link_start();   // nothing an earlier case gave up carries over
    ASSERT_EQ(serial_open(), 0);
  }
};

TEST_F(PageReadTest, MarksProgressOnTheBottomRowAndEndsWithoutAClosingSync) {
  monitor(true);
  // The cursor is hidden while the marks go up; it comes back just before
  // the blank that ends them.
  int marked_while_hidden = 0, cursor_at_first_mark = -1;
  Peer.watch = [&] {
    if (cell_byte(MARK_COLUMN, BOTTOM) != '*') return;
    if (cursor_at_first_mark < 0) cursor_at_first_mark = cursor_shape();
    if (cursor_shape() == CURSOR_NONE) ++marked_while_hidden;
  };
  EXPECT_EQ(read_page(0x400), 0);
  Peer.watch = nullptr;
  for (int i = 0; i < 256; ++i) ASSERT_EQ(MemoryPage[i] & 0xFF, i);
  EXPECT_EQ(cursor_at_first_mark, CURSOR_NONE);
  EXPECT_GT(marked_while_hidden, 0);
  EXPECT_EQ(cell_byte(MARK_COLUMN, BOTTOM), ' ');
  EXPECT_EQ(cursor_shape(), CURSOR_SOLID);
  EXPECT_EQ(sent(), "\rbms 400\r");   // the PC/AT build would sync again with a CR
}

TEST_F(PageReadTest, AbandonedReadReturnsAtOnceWithTheCursorHidden) {
  monitor(false);
  script_gate([] { return sent().find("bms 400\r") != std::string::npos; });
  script_key(27);
  EXPECT_EQ(read_page(0x400), 27);
  EXPECT_EQ(cursor_shape(), CURSOR_NONE);
  EXPECT_NE(cell_byte(MARK_COLUMN, BOTTOM), '*');
}

}  // namespace
