// Stand-in for the text-mode console services of MS-DOS and its C runtime
// (conio): a grid of cells, each one byte and one attribute, a cursor, the
// current attribute, the keyboard. Positions are column, row, 1-based.
//
// Every call is a service point (see platform/dos/dos.h).
#pragma once

#include <cstdarg>
#include <cstdint>

// ---- the screen ----
void console_text_info(int* columns, int* rows);       // gettextinfo: the size read at start
void console_gotoxy(int column, int row);
void console_set_attribute(unsigned attribute);         // textattr
unsigned console_attribute();
int console_printf(const char* format, ...);            // cprintf: at the cursor, current attribute
int console_puts(const char* text);                     // cputs
int console_putch(int byte);                            // putch
void console_clear();                                   // clrscr with the current attribute
void console_where(int* column, int* row);              // wherex, wherey
// One byte into the cell at the cursor with the current attribute, the cursor
// moving on; no byte is a control (for a machine's own console output, which
// interprets its escape sequences before this).
void console_raw_putc(int byte);

enum CursorShape { CURSOR_NONE = 0, CURSOR_NORMAL = 1, CURSOR_SOLID = 2 };
void console_set_cursor(int shape);                     // _setcursortype

// ---- the keyboard ----
int console_kbhit();              // 1 when a key is waiting; never spins a core
// As kbhit, but with no key waiting it first sleeps until a key, the line or
// a signal may have brought something (not at all while the machine still
// moves): for a loop that has taken all there was on each pass and has
// nothing else to do (the main loop between keys, terminal mode).
int console_kbhit_or_sleep();
int console_getch();              // a key without echo; extended keys give 0, then the scan code
int console_ungetch(int key);     // puts one key back; it is the next one read
int console_scanf(const char* format, ...);   // cscanf: "%8lx", "%x", "%ld", "%s", "%c", echoed
                                              // ("%s" without a width stops after 31 characters)
unsigned char console_shift_state();           // BIOS shift-state byte (0040:0017)
// Ctrl-C ends the program and gives the terminal back; while as_key is set
// it is a key like any other instead (byte 3), for a program that passes
// every key on.
void console_ctrl_c_as_key(bool as_key);

// ---- standard streams ----
int std_printf(const char* format, ...);   // teletype output at the cursor, scrolling at the bottom
int std_getchar();                         // one character of a line typed with echo

void console_beep();

// Scan codes of the extended keys the system reads after a 0 byte.
enum ScanCode : uint8_t {
  SCAN_F1 = 0x3B, SCAN_F2 = 0x3C, SCAN_F3 = 0x3D, SCAN_F4 = 0x3E,
  SCAN_UP = 0x48, SCAN_PAGE_UP = 0x49, SCAN_LEFT = 0x4B, SCAN_RIGHT = 0x4D,
  SCAN_END = 0x4F, SCAN_DOWN = 0x50, SCAN_PAGE_DOWN = 0x51,
};

// Bits of the BIOS shift-state byte.
enum ShiftBits : uint8_t {
  SHIFT_RIGHT = 0x01, SHIFT_LEFT = 0x02, SHIFT_CTRL = 0x04, SHIFT_ALT = 0x08,
  SHIFT_SCROLL_LOCK = 0x10, SHIFT_NUM_LOCK = 0x20, SHIFT_CAPS_LOCK = 0x40, SHIFT_INSERT = 0x80,
};

// ---- backends ----
// The terminal backend draws the grid in the real terminal (ncursesw). It
// takes the terminal over; console_stop() gives it back (also run at exit and
// on a fatal signal). Returns false with a message on standard error when
// standard input or output is not a terminal.
bool console_start_terminal();
void console_stop();
// The scripted backend (tests) is in platform/console/scripted_console.h.

// ---- machine hooks ----
// What a cell's attribute looks like, and what the keyboard's keys produce,
// differ between the PC/AT and the PC-9801. platform/pcat and platform/pc98
// install their own; the PC/AT ones are the default.
struct CellStyle {
  uint8_t foreground;   // 0-15, the PC palette
  uint8_t background;   // 0-15
  bool blink, reverse, underline, vertical_rule;
};
using AttributeStyle = CellStyle (*)(unsigned attribute);
void console_set_attribute_style(AttributeStyle style);
CellStyle pcat_attribute_style(unsigned attribute);   // low nibble foreground, high nibble background

// A key as the terminal gave it, before it becomes the machine's key codes.
// The terminal backend has already made F1-F4 of Esc followed by 1-4, and a
// key prefixed by Esc in one burst (what terminals send for Alt) has alt set.
enum KeyKind {
  KEY_CHAR,        // an ordinary character: code holds the byte (Enter 13, Esc 27, Backspace 8)
  KEY_FUNCTION,    // code 1-12: F1 to F12
  KEY_UP_ARROW, KEY_DOWN_ARROW, KEY_LEFT_ARROW, KEY_RIGHT_ARROW,
  KEY_PAGE_UP, KEY_PAGE_DOWN, KEY_HOME_KEY, KEY_END_KEY, KEY_INSERT_KEY, KEY_DELETE_KEY,
};
struct KeyEvent {
  KeyKind kind;
  int code;
  bool shift, ctrl, alt;
};
// Appends the key codes the machine produces for the event (at most 8) and
// returns how many; also keeps the machine's shift-state byte up to date.
// A translator reports the shift-state byte that goes with the codes it
// appends through console_set_shift_state(); console_shift_state() then gives
// it while those codes wait.
using KeyTranslator = int (*)(const KeyEvent& event, uint8_t* codes);
void console_set_shift_state(uint8_t shift_state);
void console_set_key_translator(KeyTranslator translator);
int pcat_translate_key(const KeyEvent& event, uint8_t* codes);
