// The terminal backend: the cell grid drawn with ncursesw, terminal keys made
// into KeyEvents. ncurses keeps the picture on the terminal and sends only
// what differs from it; this file hands it the rows that changed.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "platform/console/console_model.h"
#include "platform/console/glyphs.h"
#include "platform/console/terminal_type.h"
#include "platform/dos/dos.h"

#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int MIN_COLUMNS = 80;
constexpr int MIN_ROWS = 25;
constexpr int MAX_ROWS = 60;              // the tallest DOS text screen
constexpr int ESCAPE_DELAY_MS = 50;       // how long ncurses waits for the rest of a key sequence
constexpr int ESCAPE_DIGIT_MS = 1000;     // Esc, then 1-4 within this, is F1-F4
constexpr int PROBE_REPLY_MS = 1000;      // how long a terminal may take to say where its cursor is

struct Terminal {
  bool active = false;
  SCREEN* screen = nullptr;
  bool utf8 = false;
  int colours = 0;            // 16, 8, or 0 for none
  bool too_small = false;
  int checked_columns = -1, checked_rows = -1;   // the terminal's size when last looked at
  int shown_shape = -1, shown_x = -1, shown_y = -1;
  bool lone_escape = false;
  Clock::time_point escape_time;
  iconv_t to_cp932 = reinterpret_cast<iconv_t>(-1);
  std::vector<std::pair<int, KeyEvent>> terminfo_keys;   // modified keys named in terminfo
  bool pair_ready[257] = {};
};

Terminal tty;

// ---- restoring the terminal, also from a signal handler ----
termios saved_modes;
bool saved_modes_valid = false;
char restore_sequence[256];
volatile size_t restore_length = 0;

constexpr int FATAL_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous_actions[sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]];

void restore_now() {   // async-signal-safe
  if (restore_length > 0) {
    ssize_t ignored = write(STDOUT_FILENO, restore_sequence, restore_length);
    (void)ignored;
  }
  if (saved_modes_valid) tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
}

void on_fatal_signal(int signal_number) {
  restore_now();
  for (size_t i = 0; i < sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]; ++i) {
    if (FATAL_SIGNALS[i] == signal_number) sigaction(signal_number, &previous_actions[i], nullptr);
  }
  raise(signal_number);   // delivered, to the previous handler, on return
}

void install_signal_handlers() {
  struct sigaction action = {};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]; ++i) {
    sigaction(FATAL_SIGNALS[i], &action, &previous_actions[i]);
  }
}

void remove_signal_handlers() {
  for (size_t i = 0; i < sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]; ++i) {
    sigaction(FATAL_SIGNALS[i], &previous_actions[i], nullptr);
  }
}

// ---- signals that wake a key wait ----
// A size change may reach any thread (the built-in board runs on one of its
// own), so the handler only notes it and writes a byte into a pipe that every
// key wait watches with the terminal and the line.
int signal_pipe[2] = {-1, -1};
volatile sig_atomic_t resize_pending = 0;
struct sigaction previous_resize_action;

void on_resize_signal(int) {
  int saved_errno = errno;
  resize_pending = 1;
  char byte = 0;
  ssize_t ignored = write(signal_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved_errno;
}

bool open_signal_pipe() {
  if (pipe2(signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  struct sigaction action = {};
  action.sa_handler = on_resize_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  // In place of ncurses' own handler: the size is taken below.
  sigaction(SIGWINCH, &action, &previous_resize_action);
  return true;
}

void close_signal_pipe() {
  if (signal_pipe[0] < 0) return;
  sigaction(SIGWINCH, &previous_resize_action, nullptr);
  close(signal_pipe[0]);
  close(signal_pipe[1]);
  signal_pipe[0] = signal_pipe[1] = -1;
}

void build_restore_sequence() {
  size_t length = 0;
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) continue;
    size_t n = std::strlen(s);
    if (length + n > sizeof restore_sequence) break;
    std::memcpy(restore_sequence + length, s, n);
    length += n;
  }
  restore_length = length;
}

// ---- colours ----
constexpr short PC_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Pair numbers: with 16 colours 1 + fg * 16 + bg; with 8, fg * 8 + bg, which
// never needs pair 0 (fg and bg always differ there), so 64 pairs serve.
short colour_pair(short foreground, short background, int colours) {
  short pair = static_cast<short>(colours == 16 ? 1 + foreground * 16 + background : foreground * 8 + background);
  if (!tty.pair_ready[pair]) {
    init_pair(pair, foreground, background);
    tty.pair_ready[pair] = true;
  }
  return pair;
}

void cell_look(unsigned attribute, attr_t* attrs, short* pair) {
  CellStyle s = console_attribute_style()(attribute);
  *attrs = A_NORMAL;
  *pair = 0;
  short fg = PC_TO_CURSES[s.foreground & 7], bg = PC_TO_CURSES[s.background & 7];
  if (tty.colours == 16) {
    *pair = colour_pair(static_cast<short>(fg + (s.foreground & 8)), static_cast<short>(bg + (s.background & 8)), 16);
  } else if (tty.colours == 8) {
    // Eight colours: a bright foreground is bold, a bright background loses
    // its brightness (dark grey windows turn black), and text that would
    // vanish into its background turns black or white.
    if (s.foreground & 8) *attrs |= A_BOLD;
    if (fg == bg) fg = (bg == COLOR_WHITE || bg == COLOR_YELLOW || bg == COLOR_CYAN || bg == COLOR_GREEN) ? COLOR_BLACK : COLOR_WHITE;
    *pair = colour_pair(fg, bg, 8);
  } else {
    if (s.background != 0) *attrs |= A_REVERSE;
    if (s.foreground & 8) *attrs |= A_BOLD;
  }
  if (s.reverse) *attrs ^= A_REVERSE;
  if (s.underline) *attrs |= A_UNDERLINE;
  if (s.blink) *attrs |= A_BLINK;
}

void setup_colours() {
  tty.colours = 0;
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 257) tty.colours = 16;
  else if (COLORS >= 8 && COLOR_PAIRS >= 64) tty.colours = 8;
}

// ---- drawing ----
void put_glyph(int y, int x, wchar_t ch, unsigned attribute) {
  attr_t attrs;
  short pair;
  cell_look(attribute, &attrs, &pair);
  wchar_t text[2] = {ch, 0};
  cchar_t c;
  setcchar(&c, text, attrs, pair, nullptr);
  mvwadd_wch(stdscr, y, x, &c);
}

void draw_row(int y) {
  int columns = console_columns();
  const Cell* cells = console_row_cells(y);
  std::vector<Glyph> glyphs(static_cast<size_t>(columns));
  row_glyphs(cells, columns, glyphs.data());
  for (int x = 0; x < columns; ++x) {
    const Glyph& g = glyphs[static_cast<size_t>(x)];
    if (g.width == 0) continue;
    if (tty.utf8 || g.ch <= 0x7E) {
      put_glyph(y, x, g.ch, cells[x].attribute);
    } else {
      // Without a UTF-8 terminal only ASCII is shown.
      put_glyph(y, x, L'?', cells[x].attribute);
      if (g.width == 2) put_glyph(y, x + 1, L'?', cells[x].attribute);
    }
  }
}

void show_size_message() {
  werase(stdscr);
  char line[160];
  std::snprintf(line, sizeof line, "This terminal is %d x %d; dbg68 needs at least %d x %d.", COLS, LINES,
                console_columns() > MIN_COLUMNS ? console_columns() : MIN_COLUMNS,
                console_rows() > MIN_ROWS ? console_rows() : MIN_ROWS);
  mvwaddnstr(stdscr, 0, 0, line, COLS);
  mvwaddnstr(stdscr, 1, 0, "Please make it larger; the program goes on when it fits.", COLS);
  mvwaddnstr(stdscr, 2, 0, "Press q to quit.", COLS);
  wnoutrefresh(stdscr);
  doupdate();
}

bool fits(int columns, int rows) { return COLS >= columns && LINES >= rows; }

void terminal_present() {
  if (!tty.active || tty.too_small) return;
  bool changed = false;
  for (int y = 0; y < console_rows(); ++y) {
    if (console_take_dirty_row(y)) {
      draw_row(y);
      changed = true;
    }
  }
  int shape = console_cursor_shape();
  if (shape != tty.shown_shape) {
    // The solid cursor is the normal one made "very visible" where the
    // terminal offers that: on some (screen, tmux) that sequence alone
    // would leave a hidden cursor hidden, or there is none.
    if (shape == CURSOR_NONE) {
      curs_set(0);
    } else {
      curs_set(1);
      if (shape == CURSOR_SOLID) curs_set(2);
    }
    tty.shown_shape = shape;
  }
  int x, y;
  console_cursor(&x, &y);
  if (changed || x != tty.shown_x || y != tty.shown_y) {
    wmove(stdscr, y, x);
    wnoutrefresh(stdscr);
    doupdate();
    tty.shown_x = x;
    tty.shown_y = y;
  }
}

// After a change of the terminal's size: the notice while the screen does
// not fit, else the whole screen again (the terminal may have moved or cut
// what it showed).
void check_size() {
  if (COLS == tty.checked_columns && LINES == tty.checked_rows) return;
  tty.checked_columns = COLS;
  tty.checked_rows = LINES;
  bool small = !fits(console_columns(), console_rows());
  if (small) {
    tty.too_small = true;
    show_size_message();
    return;
  }
  tty.too_small = false;
  clearok(curscr, TRUE);
  werase(stdscr);
  console_mark_all_dirty();
  tty.shown_x = -1;
  tty.shown_shape = -1;
  terminal_present();
}

void take_signals() {
  char bytes[64];
  while (read(signal_pipe[0], bytes, sizeof bytes) > 0) {
  }
  if (!resize_pending) return;
  resize_pending = 0;
  winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  check_size();
}

[[noreturn]] void quit_from_notice() {
  console_stop();
  dos_exit(1);
}

// ---- keys ----
KeyEvent key(KeyKind kind, int code = 0, bool shift = false, bool ctrl = false, bool alt = false) {
  return KeyEvent{kind, code, shift, ctrl, alt};
}

struct SpecialKey {
  int curses;
  KeyKind kind;
  bool shift;
};
constexpr SpecialKey SPECIAL_KEYS[] = {
    {KEY_UP, KEY_UP_ARROW, false},       {KEY_DOWN, KEY_DOWN_ARROW, false},
    {KEY_LEFT, KEY_LEFT_ARROW, false},   {KEY_RIGHT, KEY_RIGHT_ARROW, false},
    {KEY_PPAGE, KEY_PAGE_UP, false},     {KEY_NPAGE, KEY_PAGE_DOWN, false},
    {KEY_HOME, KEY_HOME_KEY, false},     {KEY_END, KEY_END_KEY, false},
    {KEY_IC, KEY_INSERT_KEY, false},     {KEY_DC, KEY_DELETE_KEY, false},
    {KEY_SR, KEY_UP_ARROW, true},        {KEY_SF, KEY_DOWN_ARROW, true},
    {KEY_SLEFT, KEY_LEFT_ARROW, true},   {KEY_SRIGHT, KEY_RIGHT_ARROW, true},
    {KEY_SPREVIOUS, KEY_PAGE_UP, true},  {KEY_SNEXT, KEY_PAGE_DOWN, true},
    {KEY_SHOME, KEY_HOME_KEY, true},     {KEY_SEND, KEY_END_KEY, true},
    {KEY_SIC, KEY_INSERT_KEY, true},     {KEY_SDC, KEY_DELETE_KEY, true},
};

// Keys with modifiers that terminfo names by suffix (kUP5 is Ctrl+Up): the
// suffix less one holds Shift 1, Alt 2, Ctrl 4.
void find_terminfo_keys() {
  struct Named {
    const char* name;
    KeyKind kind;
  };
  constexpr Named NAMED[] = {
      {"kUP", KEY_UP_ARROW}, {"kDN", KEY_DOWN_ARROW}, {"kLFT", KEY_LEFT_ARROW}, {"kRIT", KEY_RIGHT_ARROW},
      {"kPRV", KEY_PAGE_UP}, {"kNXT", KEY_PAGE_DOWN}, {"kHOM", KEY_HOME_KEY},   {"kEND", KEY_END_KEY},
      {"kIC", KEY_INSERT_KEY}, {"kDC", KEY_DELETE_KEY},
  };
  tty.terminfo_keys.clear();
  for (const Named& n : NAMED) {
    for (int suffix = 2; suffix <= 8; ++suffix) {
      char name[16];
      std::snprintf(name, sizeof name, "%s%d", n.name, suffix);
      const char* s = tigetstr(name);
      if (s == nullptr || s == reinterpret_cast<char*>(-1)) continue;
      int code = key_defined(s);
      int m = suffix - 1;
      if (code > 0) tty.terminfo_keys.push_back({code, key(n.kind, 0, m & 1, m & 4, m & 2)});
    }
  }
}

// Home and End as the common terminals send them, for terminfo entries that
// leave them out (xterm's inside tmux sends ESC [ 1 ~ and ESC [ 4 ~).
void bind_home_and_end() {
  struct Sequence {
    const char* text;
    int key;
  };
  constexpr Sequence SEQUENCES[] = {
      {"\033[1~", KEY_HOME}, {"\033[4~", KEY_END}, {"\033[7~", KEY_HOME}, {"\033[8~", KEY_END},
      {"\033[H", KEY_HOME},  {"\033[F", KEY_END},  {"\033OH", KEY_HOME},  {"\033OF", KEY_END},
  };
  for (const Sequence& s : SEQUENCES) {
    if (key_defined(s.text) == 0) define_key(s.text, s.key);
  }
}

void special_key(int code, bool alt) {
  if (code >= KEY_F(1) && code <= KEY_F(63)) {
    // ncurses numbers modified function keys on: 12 with Shift, 24 Ctrl,
    // 36 Ctrl+Shift, 48 Alt, 60 Alt+Shift.
    int n = code - KEY_F(0) - 1;
    int group = n / 12;
    bool shift = group == 1 || group == 3 || group == 5;
    bool ctrl = group == 2 || group == 3;
    console_key_event(key(KEY_FUNCTION, n % 12 + 1, shift, ctrl, alt || group >= 4));
    return;
  }
  if (code == KEY_BACKSPACE) return console_key_event(key(KEY_CHAR, 8, false, false, alt));
  if (code == KEY_ENTER) return console_key_event(key(KEY_CHAR, 13, false, false, alt));
  if (code == KEY_BTAB) return console_key_event(key(KEY_CHAR, 9, true, false, alt));
  for (const SpecialKey& k : SPECIAL_KEYS) {
    if (k.curses == code) return console_key_event(key(k.kind, 0, k.shift, false, alt));
  }
  for (const auto& [curses_code, event] : tty.terminfo_keys) {
    if (curses_code == code) {
      KeyEvent e = event;
      e.alt = e.alt || alt;
      return console_key_event(e);
    }
  }
}

// A typed character: ASCII as it is, control characters with Ctrl (except
// the keys that have their own: Backspace, Tab, Enter, Esc), anything else
// as its Shift-JIS bytes.
void character_key(wint_t ch, bool alt) {
  if (ch == '\n' || ch == '\r') return console_key_event(key(KEY_CHAR, 13, false, false, alt));
  if (ch == 0x7F) return console_key_event(key(KEY_CHAR, 8, false, false, alt));
  if (ch < 0x20) {
    bool own = ch == 8 || ch == 9 || ch == 27;
    return console_key_event(key(KEY_CHAR, static_cast<int>(ch), false, !own, alt));
  }
  if (ch < 0x7F) return console_key_event(key(KEY_CHAR, static_cast<int>(ch), false, false, alt));
  if (tty.to_cp932 == reinterpret_cast<iconv_t>(-1)) return;
  wchar_t in = static_cast<wchar_t>(ch);
  char out[4];
  char* in_p = reinterpret_cast<char*>(&in);
  char* out_p = out;
  size_t in_left = sizeof in, out_left = sizeof out;
  iconv(tty.to_cp932, nullptr, nullptr, nullptr, nullptr);
  if (iconv(tty.to_cp932, &in_p, &in_left, &out_p, &out_left) == static_cast<size_t>(-1)) return;
  for (char* p = out; p < out_p; ++p) console_key_event(key(KEY_CHAR, static_cast<unsigned char>(*p)));
}

bool escape_digit(wint_t ch) { return ch >= '1' && ch <= '4'; }

void decode(int kind, wint_t ch) {
  if (kind == KEY_CODE_YES && ch == KEY_RESIZE) return check_size();
  // Keys typed at the size notice would act on a screen no one sees; only
  // the notice's own q counts.
  if (tty.too_small) {
    if (kind != KEY_CODE_YES && (ch == 'q' || ch == 'Q')) quit_from_notice();
    return;
  }
  bool after_escape = tty.lone_escape && Clock::now() - tty.escape_time < std::chrono::milliseconds(ESCAPE_DIGIT_MS);
  tty.lone_escape = false;
  if (kind == KEY_CODE_YES) return special_key(static_cast<int>(ch), false);
  if (escape_digit(ch) && after_escape) return console_key_event(key(KEY_FUNCTION, static_cast<int>(ch - '0')));
  if (ch != 27) return character_key(ch, false);
  // Esc: ncurses has waited for the rest of a sequence; what arrived with it
  // is a key typed with Alt (or Esc and a digit typed together).
  wint_t next;
  int next_kind = wget_wch(stdscr, &next);
  if (next_kind == ERR) {
    console_key_event(key(KEY_CHAR, 27));
    tty.lone_escape = true;
    tty.escape_time = Clock::now();
  } else if (next_kind == KEY_CODE_YES) {
    if (next == KEY_RESIZE) {
      console_key_event(key(KEY_CHAR, 27));
      check_size();
    } else {
      special_key(static_cast<int>(next), true);
    }
  } else if (escape_digit(next)) {
    console_key_event(key(KEY_FUNCTION, static_cast<int>(next - '0')));
  } else {
    character_key(next, true);
  }
}

void drain() {
  wint_t ch;
  int kind;
  while ((kind = wget_wch(stdscr, &ch)) != ERR) decode(kind, ch);
}

[[noreturn]] void terminal_lost() {
  console_stop();
  std::fprintf(stderr, "dbg68: the terminal has gone away\n");
  dos_exit(1);
}

void terminal_fetch(FetchWait wait) {
  if (!tty.active) {
    if (wait != FETCH_NOW) console_sleep_on(-1, -1, wait);
    return;
  }
  // A drain leaves nothing in ncurses' own buffer, so while waiting the
  // descriptor alone tells whether there is more to read.
  int ready = wait != FETCH_NOW ? console_sleep_on(STDIN_FILENO, signal_pipe[0], wait) : 1;
  if (ready < 0) terminal_lost();
  take_signals();
  if (ready > 0) drain();
}

void terminal_beep() {
  if (tty.active) beep();
}

void terminal_ctrl_c_as_key(bool as_key) {
  termios modes;
  if (!tty.active || tcgetattr(STDIN_FILENO, &modes) != 0) return;
  if (as_key)
    modes.c_lflag &= ~ISIG;
  else
    modes.c_lflag |= ISIG;
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  def_prog_mode();   // what ncurses puts back after a suspend
}

// The messages a program printed just before it ended stood on its screen,
// which goes with the console: they are printed again on the plain terminal,
// in the terminal's character set.
void print_last_messages() {
  const std::string& text = console_output_since_clear();
  std::string out;
  bool seen = false;
  mbstate_t state{};
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t byte = static_cast<uint8_t>(text[i]);
    wchar_t ch = byte == '\n' ? L'\n' : sjis_single(byte);
    if (!ch && i + 1 < text.size()) {
      ch = sjis_pair(byte, static_cast<uint8_t>(text[i + 1]));
      if (ch) ++i;
    }
    if (!ch) continue;
    if (ch == L'\n' && !seen) continue;   // the blank lines before the first message
    seen = seen || ch != L' ';
    char bytes[MB_LEN_MAX];
    size_t n = tty.utf8 ? wcrtomb(bytes, ch, &state) : static_cast<size_t>(-1);
    if (n == static_cast<size_t>(-1)) {
      bytes[0] = ch < 0x80 ? static_cast<char>(ch) : '?';
      n = 1;
    }
    out.append(bytes, n);
  }
  if (!seen) return;
  if (out.back() != '\n') out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

void terminal_stop() {
  if (!tty.active) return;
  tty.active = false;
  curs_set(1);
  endwin();
  delscreen(tty.screen);
  tty.screen = nullptr;
  restore_now();
  restore_length = 0;
  remove_signal_handlers();
  close_signal_pipe();
  if (tty.to_cp932 != reinterpret_cast<iconv_t>(-1)) iconv_close(tty.to_cp932);
  tty.to_cp932 = reinterpret_cast<iconv_t>(-1);
  print_last_messages();
}

const ConsoleBackend terminal_backend = {terminal_fetch, terminal_present, terminal_beep, terminal_stop,
                                         terminal_ctrl_c_as_key};

// Whether the terminal decodes UTF-8 whatever the locale says: one two-byte
// character is written and the terminal asked where its cursor went (one
// column on when it took the two bytes as one character).
bool terminal_takes_utf8() {
  if (!saved_modes_valid) return false;
  termios quiet = saved_modes;
  quiet.c_lflag &= ~(ICANON | ECHO);
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &quiet) != 0) return false;
  static constexpr char PROBE[] = "\r\xc3\xa9\033[6n";
  static constexpr char WIPE[] = "\r  \r";
  ssize_t ignored = write(STDOUT_FILENO, PROBE, sizeof PROBE - 1);
  std::string reply;
  auto end = Clock::now() + std::chrono::milliseconds(PROBE_REPLY_MS);
  while (reply.size() < 64 && (reply.empty() || reply.back() != 'R')) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd fd = {STDIN_FILENO, POLLIN, 0};
    if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0) break;
    char byte;
    if (read(STDIN_FILENO, &byte, 1) != 1) break;
    reply.push_back(byte);
  }
  ignored = write(STDOUT_FILENO, WIPE, sizeof WIPE - 1);
  (void)ignored;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
  size_t at = reply.rfind("\033[");
  int row = 0, column = 0;
  return at != std::string::npos && std::sscanf(reply.c_str() + at, "\033[%d;%dR", &row, &column) == 2 &&
         column == 2;
}

void stop_at_exit() { console_stop(); }

}  // namespace

bool console_start_terminal() {
  if (tty.active) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "dbg68: the console needs a terminal on standard input and output\n");
    return false;
  }
  // The screens are drawn by cursor addressing; a terminal without it (dumb)
  // would show a useless stream of text.
  const char* term = std::getenv("TERM");
  if (!terminal_type_addressable()) {
    std::fprintf(stderr,
                 "dbg68: TERM=%s cannot place the cursor, which the screens need.\n"
                 "Run the program in a terminal such as xterm, the Linux console or tmux,\n"
                 "with TERM set to match it.\n",
                 term ? term : "");
    return false;
  }
  // Only the character type follows the user's locale: number formatting
  // stays that of the C library's default. A locale that cannot show the
  // texts gives way to C.UTF-8 when the terminal takes UTF-8 anyway.
  std::setlocale(LC_CTYPE, "");
  tty.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  saved_modes_valid = tcgetattr(STDIN_FILENO, &saved_modes) == 0;
  if (!tty.utf8 && terminal_takes_utf8() && std::setlocale(LC_CTYPE, "C.UTF-8")) {
    tty.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  }
  // Installed before ncurses starts, so that it keeps to its own signals.
  install_signal_handlers();
  set_escdelay(ESCAPE_DELAY_MS);
  tty.screen = newterm(nullptr, stdout, stdin);
  if (tty.screen == nullptr) {
    remove_signal_handlers();
    std::fprintf(stderr, "dbg68: cannot drive the terminal type \"%s\"\n", term ? term : "");
    return false;
  }
  tty.active = true;
  if (!open_signal_pipe()) {
    terminal_stop();
    std::fprintf(stderr, "dbg68: cannot set up the key wait: %s\n", std::strerror(errno));
    return false;
  }
  build_restore_sequence();
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
  setup_colours();
  find_terminfo_keys();
  bind_home_and_end();
  tty.to_cp932 = iconv_open("CP932", "WCHAR_T");
  tty.shown_shape = tty.shown_x = tty.shown_y = -1;
  tty.lone_escape = false;

  // The screen's size is read once: the program waits for a terminal that
  // can hold 80 x 25.
  console_model_start(MIN_COLUMNS, MIN_ROWS, &terminal_backend);
  tty.too_small = false;
  tty.checked_columns = tty.checked_rows = -1;
  check_size();
  while (tty.too_small) terminal_fetch(FETCH_BLOCK);
  console_model_start(MIN_COLUMNS, LINES < MAX_ROWS ? LINES : MAX_ROWS, &terminal_backend);
  static bool hooks_added = false;
  if (!hooks_added) {
    add_exit_hook(console_stop);
    std::atexit(stop_at_exit);
    hooks_added = true;
  }
  werase(stdscr);
  terminal_present();
  return true;
}
