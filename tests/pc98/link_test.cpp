// The link operations of dbg68n98 on the driver, the start-up preparations,
// and the PC-9801 console hooks: keys, INT DCh output and attributes.
#include <string>

#include "platform/console/scripted_console.h"
#include "platform/dos/dos.h"
#include "platform/pc98/int_dc.h"
#include "platform/pc98/pc98.h"
#include "port_test.h"

namespace {

std::string codes_of(KeyKind kind, int code = 0, bool shift = false, bool ctrl = false) {
  uint8_t codes[8];
  int n = pc98_translate_key(KeyEvent{kind, code, shift, ctrl, false}, codes);
  return std::string(codes, codes + n);
}

void dummy_handler() {}

TEST(Pc98Host, TheDriverMakesThisThePc9801Build) { EXPECT_EQ(Host, HOST_PC98); }

TEST_F(Pc98PortTest, OpenWithoutThePreparedConfigurationIsRefused) {
  EXPECT_NE(serial_open(), 0);
  EXPECT_EQ(get_vector(RS_VECTOR), nullptr);
}

class LinkTest : public Pc98PortTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LinkTest, PreparedLinkRunsAt9600EightNoneOneAndCloseRestoresTheMachine) {
  set_clock_family(GetParam());
  set_vector(RS_VECTOR, dummy_handler);
  const uint8_t mask = pc98_pic_mask(), port_c = pc98_port_c();
  link_prepare();
  ASSERT_EQ(serial_open(), 0);
  EXPECT_EQ(pc98_timer_divisor(), GetParam() ? 13 : 16);
  EXPECT_EQ(pc98_usart_mode(), 0x4E);
  EXPECT_TRUE(pc98_line_matches());

  Peer.to_host = {'>', 'x'};
  settle();
  EXPECT_EQ(receive_count(), 2u);
  uint8_t byte = 0;
  serial_receive(&byte);
  EXPECT_EQ(byte, '>');
  EXPECT_EQ(receive_count(), 1u);
  serial_flush();
  EXPECT_EQ(receive_count(), 0u);
  byte = 0x55;
  serial_receive(&byte);
  EXPECT_EQ(byte, 0x55);
  for (uint8_t b : {'b', 'm', 's', ' '}) serial_send_wait(b);
  settle();
  EXPECT_EQ(std::string(Peer.from_host.begin(), Peer.from_host.end()), "bms ");

  serial_close();
  EXPECT_EQ(get_vector(RS_VECTOR), &dummy_handler);
  EXPECT_EQ(pc98_pic_mask(), mask);
  EXPECT_EQ(pc98_port_c() & 0x07, port_c & 0x07);
}

INSTANTIATE_TEST_SUITE_P(ClockFamilies, LinkTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "EightMHz" : "TenMHz"; });

TEST_F(Pc98PortTest, PreparationHidesTheFunctionKeyLine) {
  ASSERT_TRUE(pc98_function_key_line_shown());
  link_prepare();
  EXPECT_FALSE(pc98_function_key_line_shown());
}

// Terminal keys and the codes the PC-9801 gives for them once the six keys
// are assigned; the single-byte dispatch reads these.
struct KeyCase {
  const char* name;
  KeyKind kind;
  int code;
  std::string before, after;
};

TEST_F(Pc98PortTest, AssignedKeysGiveTheirCodesAndTheOthersKeepTheMachines) {
  const KeyCase cases[] = {
      {"Page Up (ROLL UP)", KEY_PAGE_UP, 0, "", "I"},
      {"Page Down (ROLL DOWN)", KEY_PAGE_DOWN, 0, "", "Q"},
      {"End (HELP)", KEY_END_KEY, 0, "", "\\"},
      {"Insert (INS)", KEY_INSERT_KEY, 0, "\x1BP", "^"},
      {"Delete (DEL)", KEY_DELETE_KEY, 0, "\x1B" "D", "S"},
      {"F11 (VF1)", KEY_FUNCTION, 11, "", "\x01"},
      {"Up", KEY_UP_ARROW, 0, "\x0B", "\x0B"},
      {"Down", KEY_DOWN_ARROW, 0, "\x0A", "\x0A"},
      {"Left", KEY_LEFT_ARROW, 0, "\x08", "\x08"},
      {"Right", KEY_RIGHT_ARROW, 0, "\x0C", "\x0C"},
      {"F1", KEY_FUNCTION, 1, "\x1BS", "\x1BS"},
      {"F2", KEY_FUNCTION, 2, "\x1BT", "\x1BT"},
      {"F3", KEY_FUNCTION, 3, "\x1BU", "\x1BU"},
      {"F4", KEY_FUNCTION, 4, "\x1BV", "\x1BV"},
      {"q", KEY_CHAR, 'q', "q", "q"},
      {"Esc", KEY_CHAR, 27, "\x1B", "\x1B"},
  };
  for (const KeyCase& k : cases) EXPECT_EQ(codes_of(k.kind, k.code), k.before) << k.name;
  assign_keys();
  for (const KeyCase& k : cases) EXPECT_EQ(codes_of(k.kind, k.code), k.after) << k.name;
  EXPECT_EQ(codes_of(KEY_FUNCTION, 1, true), "");   // SHIFT + f.1 is a key of its own
}

TEST_F(Pc98PortTest, KeyAssignmentTakesTheDataUpToItsFirstZero) {
  const uint8_t text[6] = {'d', 'i', 'r', '\r', 0, 'x'};
  EXPECT_EQ(int_dc_assign_key(DOS_KEY_F1 + 4, text), 0);
  EXPECT_EQ(codes_of(KEY_FUNCTION, 5), "dir\r");
  const uint8_t full[6] = {'1', '2', '3', '4', '5', '6'};
  EXPECT_EQ(int_dc_assign_key(DOS_KEY_CTRL_VF1, full), 0);
  EXPECT_EQ(codes_of(KEY_FUNCTION, 11, false, true), "123456");
  EXPECT_EQ(int_dc_assign_key(0, full), -1);
  EXPECT_EQ(int_dc_assign_key(DOS_KEY_LAST + 1, full), -1);
}

TEST_F(Pc98PortTest, ConsoleOutputWritesCharactersAndActsOnEscapeSequences) {
  scripted_console_start(80, 25);
  console_gotoxy(1, 1);
  for (uint8_t b : std::string("AB\x1B[>1h" "C\x1B[2J" "D\x1B*E")) int_dc_put_char(b);
  EXPECT_EQ(screen_text(1, 1, 5), "ABCDE");
  EXPECT_FALSE(pc98_function_key_line_shown());
  for (uint8_t b : std::string("\x1B[>1l")) int_dc_put_char(b);
  EXPECT_TRUE(pc98_function_key_line_shown());
}

struct StyleCase {
  unsigned attribute;
  uint8_t foreground;
  bool blink, reverse, underline, vertical_rule;
};

TEST(Pc98AttributeStyle, ColourNumberAndModeBits) {
  static constexpr StyleCase cases[] = {
      {0x00, 0, false, false, false, false},  {0x01, 9, false, false, false, false},
      {0x02, 10, false, false, false, false}, {0x03, 11, false, false, false, false},
      {0x04, 12, false, false, false, false}, {0x05, 13, false, false, false, false},
      {0x06, 14, false, false, false, false}, {0x07, 15, false, false, false, false},
      {0x0F, 15, false, false, false, false}, {0x20E, 14, false, true, false, false},
      {0x102, 10, true, false, false, false}, {0x401, 9, false, false, true, false},
      {0x800, 0, false, false, false, true},  {0xF07, 15, true, true, true, true},
  };
  for (const StyleCase& c : cases) {
    CellStyle s = pc98_attribute_style(c.attribute);
    EXPECT_EQ(s.foreground, c.foreground) << std::hex << c.attribute;
    EXPECT_EQ(s.background, 0) << std::hex << c.attribute;
    EXPECT_EQ(s.blink, c.blink) << std::hex << c.attribute;
    EXPECT_EQ(s.reverse, c.reverse) << std::hex << c.attribute;
    EXPECT_EQ(s.underline, c.underline) << std::hex << c.attribute;
    EXPECT_EQ(s.vertical_rule, c.vertical_rule) << std::hex << c.attribute;
  }
}

}  // namespace
