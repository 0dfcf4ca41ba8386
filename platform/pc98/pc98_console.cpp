// The PC-9801 console as MS-DOS presents it: INT DCh key assignment and
// character output, the keyboard's key codes and the text attributes.
#include <array>
#include <cstring>
#include <string>

#include "platform/pc98/int_dc.h"
#include "platform/pc98/pc98.h"

namespace {

constexpr uint8_t ESC = 0x1B;

// What each key number gives, indexed by key number (0 unused). The MS-DOS
// defaults: f.1-f.10 send ESC and a letter, the cursor keys their control
// codes, INS and DEL escape sequences, HOME/CLR clear and home.
using KeyTable = std::array<std::string, DOS_KEY_LAST + 1>;
KeyTable default_keys() {
  KeyTable t;
  static constexpr char function_letters[] = "STUVWEJPQZ";
  for (int i = 0; i < 10; ++i) t[DOS_KEY_F1 + i] = std::string{char(ESC), function_letters[i]};
  struct Default {
    int key;
    const char* codes;
  };
  static constexpr Default others[] = {
      {DOS_KEY_INS, "\x1BP"},  {DOS_KEY_DEL, "\x1B" "D"},   {DOS_KEY_UP, "\x0B"},
      {DOS_KEY_LEFT, "\x08"},  {DOS_KEY_RIGHT, "\x0C"},     {DOS_KEY_DOWN, "\x0A"},
      {DOS_KEY_HOME_CLR, "\x1A"}, {DOS_KEY_SHIFT_HOME_CLR, "\x1E"},
  };
  for (const Default& d : others) t[d.key].assign(d.codes);
  return t;
}
KeyTable keys = default_keys();

// Console output: escape sequences are collected and acted on as a whole.
bool function_key_line = true;
bool in_escape = false;
std::string escape;
constexpr size_t ESCAPE_LIMIT = 16;

void end_escape() {
  in_escape = false;
  if (escape == "[>1h") function_key_line = false;
  if (escape == "[>1l") function_key_line = true;
  escape.clear();
}

// Key numbers of a terminal key: plain, with SHIFT, with CTRL (0: none).
struct KeyNumbers {
  int plain, shift, ctrl;
};

KeyNumbers key_numbers(const KeyEvent& e) {
  switch (e.kind) {
    case KEY_FUNCTION:
      if (e.code >= 1 && e.code <= 10)
        return {DOS_KEY_F1 + e.code - 1, DOS_KEY_SHIFT_F1 + e.code - 1, DOS_KEY_CTRL_F1 + e.code - 1};
      if (e.code >= 11 && e.code <= 12)   // the VF keys stand where F11 and F12 are
        return {DOS_KEY_VF1 + e.code - 11, DOS_KEY_SHIFT_VF1 + e.code - 11, DOS_KEY_CTRL_VF1 + e.code - 11};
      return {0, 0, 0};
    case KEY_UP_ARROW: return {DOS_KEY_UP, DOS_KEY_UP, 0};
    case KEY_DOWN_ARROW: return {DOS_KEY_DOWN, DOS_KEY_DOWN, 0};
    case KEY_LEFT_ARROW: return {DOS_KEY_LEFT, DOS_KEY_LEFT, 0};
    case KEY_RIGHT_ARROW: return {DOS_KEY_RIGHT, DOS_KEY_RIGHT, 0};
    case KEY_PAGE_UP: return {DOS_KEY_ROLL_UP, DOS_KEY_ROLL_UP, 0};
    case KEY_PAGE_DOWN: return {DOS_KEY_ROLL_DOWN, DOS_KEY_ROLL_DOWN, 0};
    case KEY_INSERT_KEY: return {DOS_KEY_INS, DOS_KEY_INS, 0};
    case KEY_DELETE_KEY: return {DOS_KEY_DEL, DOS_KEY_DEL, 0};
    case KEY_HOME_KEY: return {DOS_KEY_HOME_CLR, DOS_KEY_SHIFT_HOME_CLR, 0};
    case KEY_END_KEY: return {DOS_KEY_HELP, DOS_KEY_HELP, 0};
    case KEY_CHAR: break;
  }
  return {0, 0, 0};
}

}  // namespace

int int_dc_assign_key(int key_number, const uint8_t data[6]) {
  if (key_number < DOS_KEY_F1 || key_number > DOS_KEY_LAST) return -1;
  size_t length = 0;
  while (length < 6 && data[length]) ++length;
  keys[key_number].assign(reinterpret_cast<const char*>(data), length);
  return 0;
}

void int_dc_put_char(uint8_t byte) {
  if (in_escape) {
    escape.push_back(static_cast<char>(byte));
    bool sequence = escape[0] == '[';
    bool final = !sequence || (escape.size() > 1 && byte >= 0x40 && byte <= 0x7E);
    if (final || escape.size() >= ESCAPE_LIMIT) end_escape();
    return;
  }
  if (byte == ESC) {
    in_escape = true;
    return;
  }
  console_putch(byte);
}

bool pc98_function_key_line_shown() { return function_key_line; }

void int_dc_reset() {
  keys = default_keys();
  function_key_line = true;
  in_escape = false;
  escape.clear();
}

int pc98_translate_key(const KeyEvent& event, uint8_t* codes) {
  if (event.kind == KEY_CHAR) {
    codes[0] = static_cast<uint8_t>(event.code);
    return 1;
  }
  KeyNumbers n = key_numbers(event);
  int key = event.ctrl ? n.ctrl : event.shift ? n.shift : n.plain;
  if (!key) return 0;
  const std::string& text = keys[key];
  size_t count = text.size() < 8 ? text.size() : 8;
  std::memcpy(codes, text.data(), count);
  return static_cast<int>(count);
}

CellStyle pc98_attribute_style(unsigned attribute) {
  // The eight colours of the PC-9801 are all full intensity.
  static constexpr uint8_t PALETTE[8] = {0, 9, 10, 11, 12, 13, 14, 15};
  CellStyle style{};
  style.foreground = PALETTE[attribute & 7];
  style.background = 0;
  style.blink = attribute & 0x100;
  style.reverse = attribute & 0x200;
  style.underline = attribute & 0x400;
  style.vertical_rule = attribute & 0x800;
  return style;
}
