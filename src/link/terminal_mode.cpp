#include "src/link/terminal_mode.h"

#include <cstdint>

#include "platform/console/console.h"
#include "src/drivers/link_driver.h"

namespace {

constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_ESC = 0x1B;

struct TerminalLook {
  unsigned banner;     // "mon start", "mon end"
  unsigned text;       // what the monitor sends
  unsigned key_name;   // "[Esc]" of the reminder
  unsigned reminder;   // " mon end" of the reminder
  const char* esc_name;
  int cursor_after;    // the cursor shape left behind; -1 leaves it as it is
};
constexpr TerminalLook PcatLook = {0x0E, 0x0F, 0xE6, 0x07, "[Esc]", -1};
constexpr TerminalLook Pc98Look = {0x0E, 0x0F, 0xEE, 0x07, "[ESC]", CURSOR_NONE};

const TerminalLook& look() { return Host == HOST_PC98 ? Pc98Look : PcatLook; }

// Shows what the monitor has sent: CR starts a new line, a backspace moves
// the cursor back (the monitor erases with backspace, blank, backspace),
// printable bytes stand as they are, everything else (LF included) is dropped.
void show_received()
{
  while (receive_count() != 0) {
    uint8_t byte = 0;
    serial_receive(&byte);
    if (byte == '\r')
      console_puts("\r\n");
    else if (byte == KEY_BACKSPACE)
      console_putch(KEY_BACKSPACE);
    else if (byte >= 0x20 && byte <= 0x7F)
      console_printf("%c", byte);
  }
}

}  // namespace

int terminal_mode()
{
  const TerminalLook& t = look();
  console_set_cursor(CURSOR_SOLID);
  console_clear();
  console_set_attribute(t.banner);
  console_puts("mon start\r\n");
  console_set_attribute(t.text);
  console_ctrl_c_as_key(true);   // every key goes to the monitor, Ctrl-C as 0x03

  for (;;) {
    show_received();
    if (!console_kbhit_or_sleep())   // each pass has shown all there was
      continue;
    int key = console_getch();
    if (key == '?') {
      console_set_attribute(t.key_name);
      console_puts(t.esc_name);
      console_set_attribute(t.reminder);
      console_puts(" mon end\r\n");
      console_set_attribute(t.text);
    }
    // A backspace is not shown here: only the monitor knows whether it had
    // a character to erase, and its echo says so.
    serial_send_wait(uint8_t(key));
    if (key == KEY_ESC) {
      serial_flush();
      serial_send_wait('\r');
      break;
    }
  }

  console_ctrl_c_as_key(false);
  serial_flush();
  console_set_attribute(t.banner);
  console_puts("\r\nmon end\r\n");
  if (t.cursor_after >= 0)
    console_set_cursor(t.cursor_after);
  return 1;
}
