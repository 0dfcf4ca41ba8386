// dbg68n98 end to end on the built-in board: start-up, the PC-9801 key codes
// through the main loop, a trace, a load, and what the exit leaves behind.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "harness98.h"
#include "platform/console/scripted_console.h"
#include "platform/dos/dos.h"
#include "platform/line/line.h"
#include "platform/pc98/int_dc.h"
#include "platform/pc98/pc98.h"
#include "src/drivers/pc98/rs_driver.h"
#include "src/link/protocol.h"
#include "src/state/screen_state.h"

namespace {

constexpr int BOTTOM = 25;

// タ−ゲットをパソコンの RS232C に接続していますか
const std::string ConnectLine =
    "\x83^\x81|\x83Q\x83" "b\x83g\x82\xf0\x83p\x83\\\x83R\x83\x93\x82\xcc RS232C "
    "\x82\xc9\x90\xda\x91\xb1\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x82\xa9\n";

void dummy_handler() {}

TEST_F(Pc98EndToEndTest, StartUpSaysComOkAssignsTheKeysAndHidesTheKeyLine) {
  answer_ready98();
  press98(Key98::Quit);
  EXPECT_EQ(harness98_run(), 1);
  const std::string out = standard_output();
  const size_t connect = out.find(ConnectLine), ok = out.find("com ok \n");
  ASSERT_NE(connect, std::string::npos) << out;
  ASSERT_NE(ok, std::string::npos) << out;
  EXPECT_LT(connect, ok);
  EXPECT_EQ(out.find("com error"), std::string::npos);
  EXPECT_EQ(out.find("com2"), std::string::npos);   // no BIOS port check on this machine
  EXPECT_FALSE(pc98_function_key_line_shown());
  EXPECT_EQ(cursor_shape(), CURSOR_SOLID);
  EXPECT_TRUE(script_done());

  // The keys the other tests script are what the keyboard now gives.
  for (Key98 key : {Key98::F1, Key98::F2, Key98::F3, Key98::F4, Key98::Up, Key98::Down, Key98::Left,
                    Key98::Right, Key98::RollUp, Key98::RollDown, Key98::Help, Key98::Ins, Key98::Del,
                    Key98::Vf1, Key98::Escape, Key98::Enter, Key98::Space}) {
    uint8_t codes[8];
    int n = pc98_translate_key(terminal_key(key), codes);
    EXPECT_EQ(std::string(codes, codes + n), key_codes(key)) << int(key);
  }
}

TEST_F(Pc98EndToEndTest, ExitRestoresVectorIrq4MaskAndTheInterruptEnables) {
  set_vector(RS_VECTOR, dummy_handler);
  const uint8_t mask = pc98_pic_mask(), enables = pc98_port_c() & 0x07;
  answer_ready98();
  press98(Key98::Quit);
  EXPECT_EQ(harness98_run(), 1);
  EXPECT_EQ(get_vector(RS_VECTOR), &dummy_handler);
  EXPECT_EQ(pc98_pic_mask() & 0x10, mask & 0x10);
  EXPECT_EQ(pc98_port_c() & 0x07, enables);

  // The board still answers a CR with its prompt; nothing on the host takes notice.
  const unsigned long deliveries = pc98_irq4_deliveries();
  line_put('\r');
  for (int i = 0; i < 2000; ++i) service_point();
  EXPECT_EQ(pc98_irq4_deliveries(), deliveries);
}

TEST_F(Pc98EndToEndTest, TheMachinesKeyCodesDriveTheMainLoop) {
  answer_ready98();
  checkpoint98([] { EXPECT_EQ(ScreenState, CommandScreen); });
  press98(Key98::F1);
  checkpoint98([] { EXPECT_EQ(ScreenState, DisassemblyScreen); });
  press98(Key98::F2);
  checkpoint98([] { EXPECT_EQ(ScreenState, DumpScreen); });
  press98(Key98::F3);
  checkpoint98([] { EXPECT_EQ(ScreenState, CommandScreen); });
  press98(Key98::Help);
  checkpoint98([] { EXPECT_EQ(ScreenState, HelpScreen); });
  press98(Key98::Space);   // any key leaves the help screen
  checkpoint98([] { EXPECT_EQ(ScreenState, CommandScreen); });
  press98(Key98::RollDown);
  static uint32_t next_page;
  checkpoint98([] {
    EXPECT_NE(DisAddress, 0x400u);
    next_page = DisAddress;
  });
  press98(Key98::RollUp);
  checkpoint98([] { EXPECT_EQ(DisAddress, 0x400u) << std::hex << next_page; });
  press98(Key98::Down);
  checkpoint98([] { EXPECT_EQ(LineMark, 1); });
  press98(Key98::Up);
  checkpoint98([] { EXPECT_EQ(LineMark, 0); });
  press98(Key98::Left);
  checkpoint98([] { EXPECT_EQ(SelectionGroup, 1); });
  press98(Key98::Right);
  checkpoint98([] { EXPECT_EQ(SelectedItem, 1); });
  // ESC, and the codes of INS and VF1, do nothing.
  press98(Key98::Escape);
  press98(Key98::Ins);
  press98(Key98::Vf1);
  checkpoint98([] {
    EXPECT_EQ(ScreenState, CommandScreen);
    EXPECT_EQ(SelectionGroup, 1);
    EXPECT_EQ(SelectedItem, 1);
    EXPECT_EQ(LineMark, 0);
    EXPECT_EQ(DisAddress, 0x400u);
  });
  press98(Key98::Del);   // assigned the F1 code
  checkpoint98([] { EXPECT_EQ(ScreenState, DisassemblyScreen); });
  press98(Key98::Quit);
  EXPECT_EQ(harness98_run(), 1);
  EXPECT_TRUE(script_done());
}

// moveq #1,d0; moveq #2,d1; nop
const std::vector<uint8_t> Program = {0x70, 0x01, 0x72, 0x02, 0x4E, 0x71};

uint32_t image_long(int offset) {
  return uint32_t(RegisterImage[offset]) << 24 | uint32_t(RegisterImage[offset + 1]) << 16 |
         uint32_t(RegisterImage[offset + 2]) << 8 | RegisterImage[offset + 3];
}

TEST_F(Pc98EndToEndTest, TraceRunsTwoStepsAndMarksTheNewProgramCounter) {
  plant98(0x400, Program);
  answer_ready98();
  press98(Key98::Left, 4);     // the register window
  press98(Key98::Right, 17);   // PC
  press98(Key98::Star);        // PC := the marked line, 0x400
  press98(Key98::Left, 2);     // the command menu
  press98(Key98::Right, 6);    // trace
  press98(Key98::Space);
  type98("2\r");
  press98(Key98::Quit);
  EXPECT_EQ(harness98_run(), 1);
  EXPECT_EQ(image_long(64), 0x404u);   // PC
  EXPECT_EQ(image_long(0), 1u);        // D0
  EXPECT_EQ(image_long(4), 2u);        // D1
  const int nop_row = 3;
  for (int column = 1; column <= 41; ++column)
    ASSERT_EQ(cell_attribute(column, nop_row), 0x205u) << "column " << column << "\n" << screen_dump();
}

// The command screen's letter keys are the letters on the PC-9801 too. The
// program stands apart from the other cases' (the board outlives a case when
// all run in one process), and breakpoints they left are counted around.
//   7000 MOVEQ #3,D0   7002 BSR.S 7006   7004 NOP   7006 MULU.W D0,D0   7008 RTS
const std::vector<uint8_t> CallProgram = {0x70, 0x03, 0x61, 0x02, 0x4E, 0x71, 0xC0, 0xC0, 0x4E, 0x75};

int slots_holding(uint32_t address) {
  int n = 0;
  for (int i = 0; i < 8; ++i) n += image_long(212 + 4 * i) == address;
  return n;
}

TEST_F(Pc98EndToEndTest, LetterKeysSetABreakpointRunToItAndStepOverTheCall) {
  plant98(0x7000, CallProgram);
  answer_ready98();
  press98(Key98::Right);       // DIS (the item count goes on across groups)
  press98(Key98::Space);
  type98("7000\r");
  press98(Key98::Left, 4);     // the register window
  press98(Key98::Right, 16);   // PC, the 17th item
  press98(Key98::Star);        // PC := 0x7000
  press98(Key98::Down);        // the BSR line
  type98("b");                 // a breakpoint there
  type98("g");                 // run to the marked line
  type98("n");                 // over the call: MULU.W D0,D0 runs
  type98("r");
  press98(Key98::Quit);
  EXPECT_EQ(harness98_run(), 1);
  EXPECT_EQ(image_long(64), 0x7004u);   // PC
  EXPECT_EQ(image_long(0), 9u);         // D0
  EXPECT_EQ(slots_holding(0x7002), 1);
  EXPECT_EQ(slots_holding(0x7004), 0) << "the extra breakpoint of n is gone";
}

class Pc98LoadTest : public Pc98EndToEndTest {
 protected:
  void SetUp() override {
    Pc98EndToEndTest::SetUp();
    char pattern[] = "/tmp/dbg68n98-load-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    if (chdir("/") == 0) std::system(("rm -rf " + dir_).c_str());
    Pc98EndToEndTest::TearDown();
  }
  std::string dir_;
};

TEST_F(Pc98LoadTest, SRecordsReachTheBoardAndTheLinkStillWorksAfterwards) {
  std::ofstream("f", std::ios::binary) << "S107100001020304DE\nS9030000FC\n";
  plant98(0x1000, std::vector<uint8_t>(4, 0xA5));
  answer_ready98();
  press98(Key98::Right, 8);   // s file load
  press98(Key98::Space);
  type98("0\rf\r");
  // f.2 sends ESC first, which would stop a load still running.
  hold98_until([] { return screen_text(45, 25, 8) == "complete"; });
  press98(Key98::F2);         // the dump screen reads a page after the load
  checkpoint98([] { EXPECT_EQ(ScreenState, DumpScreen); });
  press98(Key98::Quit);
  EXPECT_EQ(harness98_run(), 1);
  EXPECT_EQ(target98(0x1000, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

// An S1 record of the bytes at the address, with its checksum.
std::string s1_record(uint32_t address, const std::vector<uint8_t>& data) {
  char text[16];
  std::string record = "S1";
  unsigned sum = unsigned(data.size() + 3) + (address >> 8 & 0xFF) + (address & 0xFF);
  std::snprintf(text, sizeof text, "%02X%04X", unsigned(data.size() + 3), unsigned(address & 0xFFFF));
  record += text;
  for (uint8_t b : data) {
    std::snprintf(text, sizeof text, "%02X", b);
    record += text;
    sum += b;
  }
  std::snprintf(text, sizeof text, "%02X\n", ~sum & 0xFF);
  return record + text;
}

// Every record's line stays on the bottom row from column 45: the page
// reads' progress mark leaves the cursor where the loader's text goes on, so
// no checksum text runs past column 80 and the screen never scrolls.
TEST_F(Pc98LoadTest, TheLoadScreenDoesNotScroll) {
  std::string file;
  for (uint32_t k = 0; k < 10; ++k) file += s1_record(0x1000 + 16 * k, std::vector<uint8_t>(16, uint8_t(k)));
  file += "S9030000FC\n";
  std::ofstream("ten", std::ios::binary) << file;
  answer_ready98();
  press98(Key98::Right, 8);   // s file load
  press98(Key98::Space);
  type98("0\rten\r");
  hold98_until([] { return screen_text(45, 25, 8) == "complete"; });
  checkpoint98([] {
    EXPECT_EQ(screen_text(1, 1, 4), "400:") << "the top row is still the first line\n" << screen_dump();
    EXPECT_EQ(screen_text(45, 24, 12), "go  program ") << "the menu's last row is where it was";
  });
  press98(Key98::Quit);
  EXPECT_EQ(harness98_run(), 1);
  EXPECT_EQ(target98(0x1090, 16), std::vector<uint8_t>(16, 9));
}

}  // namespace
