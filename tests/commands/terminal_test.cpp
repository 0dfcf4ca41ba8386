// Terminal mode: end to end with the board's monitor behind F4, and against
// a scripted peer that records every byte the host sends.
#include <deque>
#include <string>

#include "command_script.h"
#include "support/harness.h"
#include "platform/console/console.h"
#include "platform/console/scripted_console.h"
#include "platform/dos/dos.h"
#include "platform/line/line.h"
#include "platform/pcat/pcat_machine.h"
#include "src/drivers/link_driver.h"
#include "src/link/terminal_mode.h"

namespace {

constexpr int ESC = 27;
constexpr int BACKSPACE = 8;

// The row of the picture that holds the text, 0 when none does.
int row_with(const Picture& p, const std::string& needle)
{
  for (size_t r = 0; r < p.rows.size(); ++r)
    if (p.rows[r].find(needle) != std::string::npos) return int(r) + 1;
  return 0;
}

TEST_F(DebuggerTest, TerminalModeTalksToTheMonitor)
{
  start_menu();
  key(Key::F4);
  const int entered = picture_before_next_key();
  text("?");
  const int reminded = picture_before_next_key();
  text("\r");            // the monitor's help text
  text("d 400\r");       // one line of the monitor's own dump
  text("abc");
  byte_key(BACKSPACE);   // the monitor erases the c, then the b
  byte_key(BACKSPACE);
  text("q");
  const int typed = picture_before_next_key();
  byte_key(ESC);
  const int left = picture_before_next_key();
  press_quit();
  harness_run();

  const Picture& e = picture(entered);
  EXPECT_EQ(e.text(1, 1, 9), "mon start") << e.dump();
  EXPECT_EQ(e.attribute(1, 1), 0x0Eu);
  EXPECT_EQ(e.text(1, 2, 40), std::string(40, ' ')) << "the debugger's windows are gone";

  // The reminder on a line of its own; the '?' went on to the monitor,
  // whose echo follows it.
  const Picture& r = picture(reminded);
  EXPECT_EQ(r.text(1, 2, 13), "[Esc] mon end") << r.dump();
  EXPECT_TRUE(r.has_attribute(1, 2, 5, 0xE6));
  EXPECT_TRUE(r.has_attribute(6, 2, 8, 0x07));

  const Picture& t = picture(typed);
  EXPECT_EQ(t.text(1, 3, 1), "?") << t.dump();
  EXPECT_NE(row_with(t, "bms ADDR"), 0) << "the help text, one line per CR";
  const int dump_row = row_with(t, "00000400  41 F8 20 00 72 09 74 00");
  ASSERT_NE(dump_row, 0) << t.dump();
  EXPECT_EQ(t.attribute(1, dump_row), 0x0Fu);
  EXPECT_EQ(t.text(1, dump_row - 1, 13), "KESTREL>d 400") << t.dump();
  // CR LF from the monitor makes one line end: the prompt follows directly.
  // The screen shows the monitor's line, "aq", and no c behind it.
  const int last = row_with(t, "KESTREL>aq");
  EXPECT_EQ(last, dump_row + 1) << t.dump();
  EXPECT_EQ(t.text(1, last, 12), "KESTREL>aq  ");
  EXPECT_EQ(t.cursor_row, last);
  EXPECT_EQ(t.cursor_column, 11);

  // Back on the command screen, painted again, and the monitor answers.
  const Picture& l = picture(left);
  EXPECT_EQ(l.text(1, 1, 4), "400:") << l.dump();
  EXPECT_EQ(l.text(45, 20, 12), "DIS      400");
  EXPECT_EQ(target_bytes(0x400, 2), (std::vector<uint8_t>{0x41, 0xF8}));
}

// ---- against a scripted peer ----

std::deque<uint8_t> PeerOutput;   // what the peer sends, in order
std::string PeerInput;            // what the host sent
// Bytes the peer sends later: each once the host has sent that many bytes.
std::deque<std::pair<size_t, uint8_t>> PeerAnswers;

bool answer_due() { return !PeerAnswers.empty() && PeerAnswers.front().first <= PeerInput.size(); }

bool peer_get(uint8_t* byte)
{
  if (PeerOutput.empty() && answer_due()) {
    PeerOutput.push_back(PeerAnswers.front().second);
    PeerAnswers.pop_front();
  }
  if (PeerOutput.empty()) return false;
  *byte = PeerOutput.front();
  PeerOutput.pop_front();
  return true;
}
void peer_put(uint8_t byte) { PeerInput.push_back(char(byte)); }
bool peer_idle() { return PeerOutput.empty() && !answer_due(); }
const LinePeer Peer = {peer_get, peer_put, peer_idle};

class TerminalPeerTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    PeerOutput.clear();
    PeerInput.clear();
    PeerAnswers.clear();
    peer_link_start(&Peer);
  }
  void TearDown() override { peer_link_stop(); }
  static void peer_says(const std::string& bytes) { PeerOutput.insert(PeerOutput.end(), bytes.begin(), bytes.end()); }
  static void peer_answers(size_t after_input, const std::string& bytes)
  {
    for (char b : bytes) PeerAnswers.push_back({after_input, uint8_t(b)});
  }
};

TEST_F(TerminalPeerTest, SendsEveryKeyAndEndsWithEscapeAndCarriageReturn)
{
  script_text("x?");
  script_key(BACKSPACE);
  script_scan(SCAN_UP);   // an extended key goes out as its two codes
  script_key(ESC);
  EXPECT_EQ(terminal_mode(), 1);
  EXPECT_EQ(PeerInput, std::string("x?\x08") + std::string(1, '\0') + "\x48\x1B\r");
  EXPECT_EQ(screen_text(1, 1, 9), "mon start");
  // Nothing of the typed keys is shown but the reminder: the monitor echoes.
  EXPECT_EQ(screen_text(1, 2, 13), "[Esc] mon end");
  // The end: a line end, then "mon end" in yellow.
  EXPECT_EQ(screen_text(1, 4, 7), "mon end") << screen_dump();
  EXPECT_EQ(cell_attribute(1, 4), 0x0Eu);
  EXPECT_EQ(cursor_shape(), int(CURSOR_SOLID));
}

TEST_F(TerminalPeerTest, ShowsPrintableBytesAndTakesCarriageReturnAsTheLineEnd)
{
  // CR LF makes one line end; LF alone, other control bytes and bytes from
  // 0x80 up are dropped.
  peer_says("hello\r\nwor\nld\x07\x85\xff!\rlast");
  script_key('z');
  script_key(ESC);
  terminal_mode();
  EXPECT_EQ(screen_text(1, 2, 6), "hello ") << screen_dump();
  EXPECT_EQ(screen_text(1, 3, 7), "world! ");
  EXPECT_EQ(screen_text(1, 4, 5), "last ");
  EXPECT_EQ(cell_attribute(1, 2), 0x0Fu);
  EXPECT_EQ(PeerInput, "z\x1B\r");
}

// Typed faster than the monitor echoes: the prompt is on the screen, then
// x y z and two Backspaces go out before any echo comes back. Only the
// monitor's BS, blank, BS moves the cursor back, so the prompt stays whole.
// Ctrl-C is a key like any other here, for the monitor.
TEST_F(TerminalPeerTest, BackspaceIsShownAsTheMonitorEchoesItAndNeverEatsThePrompt)
{
  peer_says("KESTREL>");
  peer_answers(5, "xyz\b \b\b \b");
  script_gate(link_quiet);   // a key goes out only once what the peer sent is shown
  script_text("xyz");
  script_key(BACKSPACE);
  script_key(BACKSPACE);
  script_key(3);
  script_key(ESC);
  terminal_mode();
  EXPECT_EQ(screen_text(1, 2, 11), "KESTREL>x  ") << screen_dump();
  EXPECT_EQ(PeerInput, "xyz\b\b\x03\x1B\r");
}

}  // namespace
