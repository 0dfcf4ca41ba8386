#include "src/state/keys.h"

#include "platform/console/console.h"
#include "src/drivers/link_driver.h"

namespace {

// More keys than anyone types during one exchange; when it is full the rest
// wait at the console, unread.
constexpr int HELD_LIMIT = 256;
KeyPress Held[HELD_LIMIT];
int HeldFirst = 0;
int HeldCount = 0;

// The letters MS-DOS gives f.1-f.10 after their ESC.
bool is_function_key_letter(int byte)
{
  for (const char* p = "STUVWEJPQZ"; *p; ++p)
    if (byte == *p) return true;
  return false;
}

bool is_sjis_trail(int byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

// One key from the console, with the shift state read first as the BIOS
// gives it for the key at the front.
KeyPress console_key()
{
  KeyPress key{0, -1, SHIFT_NUM_LOCK};
  console_ungetch(console_getch());   // getch sleeps until a key comes; kbhit would poll
  if (Host != HOST_PC98) key.shift = console_shift_state();
  key.code = console_getch();
  if (key.code == 0 && Host != HOST_PC98) {
    key.second = console_getch();
  } else if (is_sjis_lead(key.code) && console_kbhit()) {
    // The two bytes of a character arrive together; a lone lead byte stays alone.
    int trail = console_getch();
    if (is_sjis_trail(trail)) key.second = trail;
    else console_ungetch(trail);
  }
  return key;
}

}  // namespace

bool is_sjis_lead(int byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

bool key_waiting() { return HeldCount > 0 || console_kbhit_or_sleep(); }

KeyPress read_keypress()
{
  if (HeldCount == 0) return console_key();
  KeyPress key = Held[HeldFirst];
  HeldFirst = (HeldFirst + 1) % HELD_LIMIT;
  --HeldCount;
  return key;
}

bool escape_requested()
{
  // Keys after an ESC stay at the console for the next wait to find. Those
  // held before it were typed for the command that ESC gives up, and go
  // with it: `q` typed into a dialog must not reach the main loop.
  while (HeldCount < HELD_LIMIT && console_kbhit()) {
    KeyPress key = console_key();
    if (key.code == KEY_ESC) {
      HeldFirst = HeldCount = 0;
      return true;
    }
    Held[(HeldFirst + HeldCount) % HELD_LIMIT] = key;
    ++HeldCount;
  }
  return false;
}

void give_back_held_keys()
{
  // Pushed back last first, so that the first held key is read first.
  while (HeldCount > 0) {
    const KeyPress& key = Held[(HeldFirst + HeldCount - 1) % HELD_LIMIT];
    if (key.second >= 0) console_ungetch(key.second);
    console_ungetch(key.code);
    --HeldCount;
  }
  HeldFirst = 0;
}

void take_rest_of_function_key()
{
  if (Host != HOST_PC98) return;
  if (HeldCount > 0) {   // held during an exchange, in the order typed
    if (is_function_key_letter(Held[HeldFirst].code)) {
      HeldFirst = (HeldFirst + 1) % HELD_LIMIT;
      --HeldCount;
    }
    return;
  }
  if (!console_kbhit()) return;   // a lone ESC: the next key is a key of its own
  const int next = console_getch();
  if (!is_function_key_letter(next)) console_ungetch(next);
}

void forget_held_keys() { HeldFirst = HeldCount = 0; }
