// The console model: the cell grid with its Shift-JIS pairing, the cursor,
// the key queue, and the conio / stdio services built on them. The backend
// (terminal or scripted) only fetches keys and shows the grid.
#include "platform/console/console_model.h"

#include "platform/dos/dos.h"
#include "platform/line/line.h"

#include <poll.h>
#include <time.h>

#include <cctype>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

// The line may not be linked (console tests); the wait then sleeps on the
// terminal alone.
extern int line_wait_fd() __attribute__((weak));
extern unsigned long line_bytes_taken() __attribute__((weak));
extern int line_look_again_ms() __attribute__((weak));

namespace {

struct QueuedKey {
  uint8_t code;
  uint8_t shift_state;
};

void null_fetch(FetchWait wait) {
  if (wait != FETCH_NOW) console_sleep_on(-1, -1, wait);
}
void null_nothing() {}
void null_keys(bool) {}
const ConsoleBackend null_backend = {null_fetch, null_nothing, null_nothing, null_nothing, null_keys};

struct Console {
  int columns = 0, rows = 0;
  std::vector<Cell> cells;
  std::vector<bool> dirty;
  int x = 0, y = 0;                 // cursor, 0-based
  int lead_x = -1, lead_y = -1;     // a lead byte just written, waiting for its trail
  unsigned attribute = 0x07;
  int cursor_shape = CURSOR_NORMAL;
  std::deque<QueuedKey> keys;
  uint8_t shift_state = SHIFT_NUM_LOCK;       // set by the translator for its codes
  uint8_t last_read_shift = SHIFT_NUM_LOCK;
  std::string std_line;                       // what std_getchar has still to hand out
  std::string since_clear;                    // standard output since the screen was last cleared
  const ConsoleBackend* backend = &null_backend;
  AttributeStyle style = pcat_attribute_style;
  KeyTranslator translator = pcat_translate_key;
};

Console& state() {
  static Console c;
  return c;
}

Console& con() {
  Console& c = state();
  if (c.columns == 0) console_model_start(80, 25, &null_backend);
  return c;
}

unsigned beeps = 0;

Cell& cell_at(int x, int y) {
  Console& c = con();
  return c.cells[static_cast<size_t>(y) * c.columns + x];
}

bool is_lead_byte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool is_trail_byte(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

void blank_row(int y, unsigned attribute) {
  Console& c = con();
  for (int x = 0; x < c.columns; ++x) cell_at(x, y) = Cell{' ', PAIR_NONE, static_cast<uint16_t>(attribute)};
  c.dirty[y] = true;
}

void scroll_up(unsigned fill_attribute) {
  Console& c = con();
  c.cells.erase(c.cells.begin(), c.cells.begin() + c.columns);
  c.cells.resize(static_cast<size_t>(c.columns) * c.rows);
  blank_row(c.rows - 1, fill_attribute);
  console_mark_all_dirty();
  if (c.lead_y >= 0) --c.lead_y;
}

void line_feed(unsigned fill_attribute) {
  Console& c = con();
  if (++c.y >= c.rows) {
    c.y = c.rows - 1;
    scroll_up(fill_attribute);
  }
}

// The other half of a double-byte character loses its partner.
void break_pair(int x, int y) {
  Console& c = con();
  Cell& cell = cell_at(x, y);
  if (cell.pair == PAIR_LEAD && x + 1 < c.columns) cell_at(x + 1, y).pair = PAIR_CUT;
  if (cell.pair == PAIR_TRAIL && x > 0) cell_at(x - 1, y).pair = PAIR_CUT;
}

// One byte into the cell at the cursor, then the cursor moves on, wrapping at
// the right edge and scrolling at the bottom. No byte is interpreted.
void put_cell(uint8_t byte, unsigned attribute) {
  Console& c = con();
  break_pair(c.x, c.y);
  Cell& cell = cell_at(c.x, c.y);
  cell = Cell{byte, PAIR_NONE, static_cast<uint16_t>(attribute)};
  c.dirty[c.y] = true;
  bool paired = c.lead_y >= 0 && is_trail_byte(byte) && is_lead_byte(cell_at(c.lead_x, c.lead_y).byte);
  if (paired && c.lead_y == c.y && c.lead_x == c.x - 1) {
    cell_at(c.lead_x, c.lead_y).pair = PAIR_LEAD;
    cell.pair = PAIR_TRAIL;
  } else if (paired && c.lead_y == c.y - 1 && c.x == 0) {
    // The character was cut by the right edge: neither half is shown.
    cell_at(c.lead_x, c.lead_y).pair = PAIR_CUT;
    c.dirty[c.lead_y] = true;
    cell.pair = PAIR_CUT;
  }
  if (!paired && is_lead_byte(byte)) {
    c.lead_x = c.x;
    c.lead_y = c.y;
  } else {
    c.lead_x = c.lead_y = -1;
  }
  if (++c.x >= c.columns) {
    c.x = 0;
    line_feed(attribute);
  }
}

void beep() {
  ++beeps;
  con().backend->beep();
}

// Console output (conio): CR, LF, BS and BEL act; every other byte is a cell.
void console_byte(uint8_t byte) {
  Console& c = con();
  switch (byte) {
    case '\r': c.x = 0; c.lead_x = c.lead_y = -1; break;
    case '\n': line_feed(c.attribute); c.lead_x = c.lead_y = -1; break;
    case '\b': if (c.x > 0) --c.x; c.lead_x = c.lead_y = -1; break;
    case '\a': beep(); break;
    default: put_cell(byte, c.attribute); break;
  }
}

// Standard output, a teletype: LF is a new line (the C runtime's text mode
// adds the CR), tabs go to the next multiple of 8, written cells keep their
// attribute and a scrolled-in line takes the attribute under the cursor.
void teletype_byte(uint8_t byte) {
  Console& c = con();
  unsigned under = cell_at(c.x, c.y).attribute;
  switch (byte) {
    case '\r': c.x = 0; c.lead_x = c.lead_y = -1; break;
    case '\n': c.x = 0; line_feed(under); c.lead_x = c.lead_y = -1; break;
    case '\b': if (c.x > 0) --c.x; c.lead_x = c.lead_y = -1; break;
    case '\a': beep(); break;
    case '\t':
      do put_cell(' ', cell_at(c.x, c.y).attribute); while (c.x % 8 != 0);
      break;
    default: put_cell(byte, under); break;
  }
}

template <typename Put>
int format_to(Put put, const char* format, va_list args) {
  char small[512];
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) return length;
  std::string big;
  const char* text = small;
  if (static_cast<size_t>(length) >= sizeof small) {
    big.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    text = big.c_str();
  }
  for (int i = 0; i < length; ++i) put(static_cast<uint8_t>(text[i]));
  return length;
}

int next_key() { return console_getch(); }

void echo(int key) {
  if (key >= 0x20 && key != 0x7F) put_cell(static_cast<uint8_t>(key), con().attribute);
}

bool is_blank(int key) { return key == ' ' || key == '\t' || key == '\r' || key == '\n' || key == '\v' || key == '\f'; }

int skip_blanks() {
  int key;
  while (is_blank(key = next_key())) echo(key);
  return key;
}

int digit_value(int key, int base) {
  int v = -1;
  if (key >= '0' && key <= '9') v = key - '0';
  else if (key >= 'a' && key <= 'f') v = key - 'a' + 10;
  else if (key >= 'A' && key <= 'F') v = key - 'A' + 10;
  return v < base ? v : -1;
}

// One numeric field after the C library's rules: a sign, for base 16 an
// optional 0x, then digits, at most width characters in all. The key that
// ends the field is put back. Returns false when no digit was read.
bool scan_number(int base, int width, unsigned long long* value, bool* negative) {
  int used = 0;
  int key = skip_blanks();
  *value = 0;
  *negative = false;
  if (key == '+' || key == '-') {
    *negative = key == '-';
    echo(key);
    ++used;
    key = used < width ? next_key() : -1;
  }
  int digits = 0;
  if (base == 16 && key == '0' && used < width) {
    echo(key);
    ++used;
    ++digits;
    key = used < width ? next_key() : -1;
    if ((key == 'x' || key == 'X') && used < width) {
      echo(key);
      ++used;
      key = used < width ? next_key() : -1;
    }
  }
  for (; key >= 0 && used < width && digit_value(key, base) >= 0; ++used, ++digits) {
    echo(key);
    *value = *value * base + digit_value(key, base);
    key = used + 1 < width ? next_key() : -1;
  }
  if (key >= 0) console_ungetch(key);
  return digits > 0;
}

constexpr int WORD_WIDTH = 31;   // "%s" without a width: one field of the screen at most

}  // namespace

// ---- the model ----
void console_model_start(int columns, int rows, const ConsoleBackend* backend) {
  Console& c = state();
  c.columns = columns;
  c.rows = rows;
  c.cells.assign(static_cast<size_t>(columns) * rows, Cell{' ', PAIR_NONE, 0x07});
  c.dirty.assign(static_cast<size_t>(rows), true);
  c.x = c.y = 0;
  c.lead_x = c.lead_y = -1;
  c.attribute = 0x07;
  c.cursor_shape = CURSOR_NORMAL;
  c.keys.clear();
  c.std_line.clear();
  c.since_clear.clear();
  c.shift_state = c.last_read_shift = SHIFT_NUM_LOCK;
  c.backend = backend;
  beeps = 0;
}

int console_columns() { return con().columns; }
int console_rows() { return con().rows; }
const Cell* console_row_cells(int row) { return &cell_at(0, row); }

bool console_take_dirty_row(int row) {
  Console& c = con();
  bool was = c.dirty[row];
  c.dirty[row] = false;
  return was;
}

void console_mark_all_dirty() {
  Console& c = con();
  c.dirty.assign(c.dirty.size(), true);
}

void console_cursor(int* column, int* row) {
  *column = con().x;
  *row = con().y;
}

int console_cursor_shape() { return con().cursor_shape; }
unsigned console_beep_count() { return beeps; }

void console_key_event(const KeyEvent& event) {
  Console& c = con();
  uint8_t codes[8];
  int n = c.translator(event, codes);
  for (int i = 0; i < n && i < 8; ++i) c.keys.push_back({codes[i], c.shift_state});
}

void console_queue_code(uint8_t code, uint8_t shift_state) { con().keys.push_back({code, shift_state}); }
bool console_key_waiting() { return !con().keys.empty(); }

int console_sleep_on(int terminal_fd, int signal_fd, FetchWait wait) {
  // The machine may still have work of its own (a byte taken, an interrupt
  // served, a transmit ring emptied one byte a service point): while it
  // moved since the last look, only look. Once it stands still, sleep until
  // the terminal, the line or a signal wakes the wait; for a caller that has
  // other work, a millisecond at most. Without a terminal (tests) every
  // wait is a millisecond at most, whatever moved.
  static unsigned long moved_at_last_look = 0;
  unsigned long taken = line_bytes_taken ? line_bytes_taken() : 0;
  unsigned long moved = taken + interrupts_delivered();
  bool settled = moved == moved_at_last_look;
  moved_at_last_look = moved;
  // A line descriptor that stays readable while the program takes nothing
  // from the line (bytes that wait in a full receiver) must not turn the wait
  // into a spin: then this wait leaves the line out until something else
  // wakes it. A paced line says when its next byte will be ready instead.
  static bool line_woke_last = false;
  static unsigned long taken_at_wake = 0;
  bool stuck = line_woke_last && taken == taken_at_wake;
  int line_ms = line_look_again_ms ? line_look_again_ms() : -1;
  int timeout = terminal_fd < 0 ? 1 : !settled ? 0 : wait != FETCH_BLOCK ? 1 : line_ms;
  if (line_ms >= 0 && (timeout < 0 || line_ms < timeout)) timeout = line_ms;
  pollfd fds[3];
  int n = 0;
  if (terminal_fd >= 0) fds[n++] = {terminal_fd, POLLIN, 0};
  int line_fd = line_wait_fd && !stuck && line_ms < 0 ? line_wait_fd() : -1;
  int line_index = n;
  if (line_fd >= 0) fds[n++] = {line_fd, POLLIN, 0};
  if (signal_fd >= 0) fds[n++] = {signal_fd, POLLIN, 0};
  line_woke_last = false;
  if (n == 0) {
    timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
    return 0;
  }
  if (poll(fds, static_cast<nfds_t>(n), timeout) <= 0) return 0;
  if (line_fd >= 0 && fds[line_index].revents != 0) {
    line_woke_last = true;
    taken_at_wake = taken;
  }
  if (terminal_fd < 0) return 0;
  if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return -1;
  return (fds[0].revents & POLLIN) ? 1 : 0;
}

// ---- the screen ----
void console_text_info(int* columns, int* rows) {
  service_point();
  *columns = con().columns;
  *rows = con().rows;
}

void console_gotoxy(int column, int row) {
  service_point();
  Console& c = con();
  if (column < 1 || column > c.columns || row < 1 || row > c.rows) return;   // as conio: ignored
  c.x = column - 1;
  c.y = row - 1;
  c.lead_x = c.lead_y = -1;
}

void console_set_attribute(unsigned attribute) {
  service_point();
  con().attribute = attribute & 0xFFFF;
}

unsigned console_attribute() {
  service_point();
  return con().attribute;
}

int console_printf(const char* format, ...) {
  service_point();
  va_list args;
  va_start(args, format);
  int n = format_to(console_byte, format, args);
  va_end(args);
  return n;
}

int console_puts(const char* text) {
  service_point();
  int last = 0;
  for (const char* p = text; *p != 0; ++p) console_byte(static_cast<uint8_t>(last = *p));
  return last;
}

int console_putch(int byte) {
  service_point();
  console_byte(static_cast<uint8_t>(byte));
  return byte & 0xFF;
}

void console_raw_putc(int byte) {
  service_point();
  put_cell(static_cast<uint8_t>(byte), con().attribute);
}

void console_clear() {
  service_point();
  Console& c = con();
  for (int y = 0; y < c.rows; ++y) blank_row(y, c.attribute);
  c.x = c.y = 0;
  c.lead_x = c.lead_y = -1;
  c.since_clear.clear();
}

void console_where(int* column, int* row) {
  service_point();
  *column = con().x + 1;
  *row = con().y + 1;
}

void console_set_cursor(int shape) {
  service_point();
  con().cursor_shape = shape;
}

// ---- the keyboard ----
namespace {
int look_for_key(FetchWait wait) {
  service_point();
  Console& c = con();
  if (c.keys.empty()) {
    c.backend->present();
    c.backend->fetch(wait);
  }
  return c.keys.empty() ? 0 : 1;
}
}  // namespace

int console_kbhit() { return look_for_key(FETCH_BRIEFLY); }
int console_kbhit_or_sleep() { return look_for_key(FETCH_BLOCK); }

int console_getch() {
  service_point();
  Console& c = con();
  while (c.keys.empty()) {
    c.backend->present();
    c.backend->fetch(FETCH_BLOCK);
    service_point();
  }
  QueuedKey key = c.keys.front();
  c.keys.pop_front();
  c.last_read_shift = key.shift_state;
  return key.code;
}

int console_ungetch(int key) {
  service_point();
  Console& c = con();
  c.keys.push_front({static_cast<uint8_t>(key), c.last_read_shift});
  return key & 0xFF;
}

unsigned char console_shift_state() {
  service_point();
  Console& c = con();
  if (c.keys.empty()) c.backend->fetch(FETCH_NOW);
  return c.keys.empty() ? c.last_read_shift : c.keys.front().shift_state;
}

void console_set_shift_state(uint8_t state) { con().shift_state = state; }

void console_ctrl_c_as_key(bool as_key) {
  service_point();
  con().backend->ctrl_c_as_key(as_key);
}

int console_scanf(const char* format, ...) {
  service_point();
  va_list args;
  va_start(args, format);
  int assigned = 0;
  for (const char* f = format; *f != 0;) {
    if (std::isspace(static_cast<unsigned char>(*f))) {
      console_ungetch(skip_blanks());
      ++f;
      continue;
    }
    if (*f != '%' || f[1] == '%') {
      char literal = *f == '%' ? *++f : *f;
      ++f;
      int key = next_key();
      if (key != static_cast<unsigned char>(literal)) {
        console_ungetch(key);
        break;
      }
      echo(key);
      continue;
    }
    ++f;
    bool store = *f != '*';
    if (!store) ++f;
    int width = 0;
    while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
    int size = 0;   // -1 short, 1 long
    while (*f == 'h' || *f == 'l') size = *f++ == 'h' ? -1 : 1;
    char conversion = *f;
    if (conversion == 0) break;
    ++f;
    if (conversion == 'c') {
      char* out = store ? va_arg(args, char*) : nullptr;
      for (int i = 0; i < (width ? width : 1); ++i) {
        int key = next_key();
        echo(key);
        if (out) out[i] = static_cast<char>(key);
      }
      if (out) ++assigned;
    } else if (conversion == 's') {
      char* out = store ? va_arg(args, char*) : nullptr;
      int limit = width ? width : WORD_WIDTH;
      int key = skip_blanks();
      int n = 0;
      for (; n < limit && !is_blank(key); ++n) {
        echo(key);
        if (out) out[n] = static_cast<char>(key);
        key = n + 1 < limit ? next_key() : -1;
      }
      if (key >= 0) console_ungetch(key);
      if (out) {
        out[n] = 0;
        ++assigned;
      }
    } else if (conversion == 'x' || conversion == 'X' || conversion == 'd' || conversion == 'u') {
      unsigned long long value;
      bool negative;
      if (!scan_number(conversion == 'd' || conversion == 'u' ? 10 : 16, width ? width : 1 << 30, &value, &negative)) break;
      if (negative) value = 0 - value;
      if (!store) continue;
      if (conversion == 'd') {
        if (size > 0) *va_arg(args, long*) = static_cast<long>(value);
        else if (size < 0) *va_arg(args, short*) = static_cast<short>(value);
        else *va_arg(args, int*) = static_cast<int>(value);
      } else {
        if (size > 0) *va_arg(args, unsigned long*) = static_cast<unsigned long>(value);
        else if (size < 0) *va_arg(args, unsigned short*) = static_cast<unsigned short>(value);
        else *va_arg(args, unsigned*) = static_cast<unsigned>(value);
      }
      ++assigned;
    } else {
      break;   // a conversion the console does not offer
    }
  }
  va_end(args);
  return assigned;
}

// ---- standard streams ----
namespace {
std::string* standard_output_record = nullptr;
constexpr size_t RECENT_OUTPUT_LIMIT = 8192;   // far more than a screen holds
}

void console_record_standard_output(std::string* record) { standard_output_record = record; }
const std::string& console_output_since_clear() { return con().since_clear; }

int std_printf(const char* format, ...) {
  service_point();
  va_list args;
  va_start(args, format);
  int n = format_to(
      [](uint8_t b) {
        if (standard_output_record) standard_output_record->push_back(static_cast<char>(b));
        std::string& recent = con().since_clear;
        if (recent.size() >= RECENT_OUTPUT_LIMIT) recent.erase(0, RECENT_OUTPUT_LIMIT / 2);
        recent.push_back(static_cast<char>(b));
        teletype_byte(b);
      },
      format, args);
  va_end(args);
  return n;
}

int std_getchar() {
  service_point();
  Console& c = con();
  constexpr size_t LINE_LIMIT = 127;   // as the DOS line input
  while (c.std_line.empty() || c.std_line.back() != '\n') {
    int key = console_getch();
    if (key == 0) {
      console_getch();   // an extended key has no place in a line
    } else if (key == '\r') {
      c.std_line.push_back('\n');
      teletype_byte('\r');
      teletype_byte('\n');
    } else if (key == '\b') {
      if (!c.std_line.empty()) {
        c.std_line.pop_back();
        teletype_byte('\b');
        teletype_byte(' ');
        teletype_byte('\b');
      }
    } else if (key >= 0x20 && key != 0x7F) {
      if (c.std_line.size() < LINE_LIMIT) {
        c.std_line.push_back(static_cast<char>(key));
        teletype_byte(static_cast<uint8_t>(key));
      } else {
        beep();
      }
    }
  }
  int first = static_cast<unsigned char>(c.std_line.front());
  c.std_line.erase(0, 1);
  return first;
}

void console_beep() {
  service_point();
  beep();
}

// ---- hooks ----
void console_set_attribute_style(AttributeStyle style) { con().style = style ? style : pcat_attribute_style; }
AttributeStyle console_attribute_style() { return con().style; }
void console_set_key_translator(KeyTranslator translator) { con().translator = translator ? translator : pcat_translate_key; }

void console_stop() {
  Console& c = state();
  const ConsoleBackend* backend = c.backend;
  c.backend = &null_backend;
  backend->stop();
}
