// The PC/AT's look and keyboard: attribute bytes and the BIOS key codes.
#include "platform/console/console.h"

namespace {

// Scan codes of the letters and digits, for Alt with a character.
constexpr uint8_t LETTER_SCAN[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,   // a-m
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,   // n-z
};

struct NavigationKey {
  KeyKind kind;
  uint8_t scan;
};
constexpr NavigationKey NAVIGATION[] = {
    {KEY_UP_ARROW, SCAN_UP},       {KEY_DOWN_ARROW, SCAN_DOWN},
    {KEY_LEFT_ARROW, SCAN_LEFT},   {KEY_RIGHT_ARROW, SCAN_RIGHT},
    {KEY_PAGE_UP, SCAN_PAGE_UP},   {KEY_PAGE_DOWN, SCAN_PAGE_DOWN},
    {KEY_HOME_KEY, 0x47},          {KEY_END_KEY, SCAN_END},
    {KEY_INSERT_KEY, 0x52},        {KEY_DELETE_KEY, 0x53},
};

// F1-F10 scan codes plain, with Shift, Ctrl and Alt; F11 and F12 likewise.
constexpr uint8_t F1_BASE[4] = {0x3B, 0x54, 0x5E, 0x68};
constexpr uint8_t F11_BASE[4] = {0x85, 0x87, 0x89, 0x8B};

int modifier_index(const KeyEvent& e) { return e.alt ? 3 : e.ctrl ? 2 : e.shift ? 1 : 0; }

}  // namespace

CellStyle pcat_attribute_style(unsigned attribute) {
  // Backgrounds 8-15 are the bright half, not blinking.
  return CellStyle{static_cast<uint8_t>(attribute & 0x0F), static_cast<uint8_t>((attribute >> 4) & 0x0F),
                   false, false, false, false};
}

int pcat_translate_key(const KeyEvent& event, uint8_t* codes) {
  uint8_t state = SHIFT_NUM_LOCK;
  if (event.shift) state |= SHIFT_LEFT;
  if (event.ctrl) state |= SHIFT_CTRL;
  if (event.alt) state |= SHIFT_ALT;
  console_set_shift_state(state);

  switch (event.kind) {
    case KEY_CHAR: {
      int c = event.code & 0xFF;
      int lower = c | 0x20;
      if (event.alt && lower >= 'a' && lower <= 'z') {
        codes[0] = 0;
        codes[1] = LETTER_SCAN[lower - 'a'];
        return 2;
      }
      if (event.alt && c >= '1' && c <= '9') {
        codes[0] = 0;
        codes[1] = static_cast<uint8_t>(0x78 + c - '1');
        return 2;
      }
      if (event.alt && c == '0') {
        codes[0] = 0;
        codes[1] = 0x81;
        return 2;
      }
      codes[0] = static_cast<uint8_t>(c);
      return 1;
    }
    case KEY_FUNCTION:
      if (event.code < 1 || event.code > 12) return 0;
      codes[0] = 0;
      codes[1] = static_cast<uint8_t>(event.code <= 10 ? F1_BASE[modifier_index(event)] + event.code - 1
                                                       : F11_BASE[modifier_index(event)] + event.code - 11);
      return 2;
    default:
      for (const NavigationKey& key : NAVIGATION) {
        if (key.kind == event.kind) {
          codes[0] = 0;
          codes[1] = key.scan;
          return 2;
        }
      }
      return 0;
  }
}
