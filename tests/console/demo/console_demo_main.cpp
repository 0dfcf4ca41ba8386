// A small program on the terminal console, driven from tmux by test_console:
// it paints fixed colours and glyphs, then logs every key it reads (the shift
// state, then the codes) until 'q', and prints a last message.
#include "platform/console/console.h"
#include "platform/dos/dos.h"

#include <unistd.h>

int main() {
  if (!console_start_terminal()) return 2;
  struct Sample { unsigned attribute; const char* text; };
  const Sample samples[] = {
      {0x8F, "WHITE-ON-GREY"}, {0x80, "BLACK-ON-GREY"}, {0x6E, "YELLOW-ON-BROWN"},
      {0x07, "\xc4\xda-\xbd|\x8a\xbf\x8e\x9a|\x81\xa9\x81\xa8\x81\xaa\x81\xab|"},   // ﾄﾚ-ｽ|漢字|←→↑↓|
      {0x07, "\x01\x1b[31mX|"},                                                      // control bytes
  };
  for (int i = 0; i < 5; ++i) {
    console_gotoxy(1, i + 1);
    console_set_attribute(samples[i].attribute);
    console_puts(samples[i].text);
  }
  console_set_attribute(0x07);
  console_gotoxy(1, 6);
  console_printf("PID %d READY", static_cast<int>(getpid()));
  for (int count = 0;; ++count) {
    while (!console_kbhit()) {
    }
    unsigned state = console_shift_state();
    int code = console_getch();
    int scan = code == 0 ? console_getch() : -1;
    console_gotoxy(1, 7 + count % 18);
    if (scan >= 0) console_printf("%02d 0,%02X s%02X   ", count, scan, state);
    else console_printf("%02d %02X s%02X     ", count, code, state);
    if (code == 'q') break;
  }
  // A last message, as a program prints one before it ends: it stood on the
  // screen, which goes with the console.
  std_printf("\n\ncom error \x8f\x49\x97\xb9\n");   // 終了
  dos_exit(1);
}
