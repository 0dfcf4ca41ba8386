#include "src/state/value_entry.h"

#include "platform/console/console.h"
#include "src/state/keys.h"
#include "src/state/paint.h"
#include "src/symbols/symbols.h"
#include "src/text/text.h"

namespace {

constexpr int KEY_DELETE = 0x7F;   // what many terminals send for Backspace

bool is_hex_digit(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_decimal_digit(int c) { return c >= '0' && c <= '9'; }

bool takes_hex(int c, int) { return is_hex_digit(c); }
bool takes_count(int c, int position) { return is_decimal_digit(c) || (c == '-' && position == 0); }
// A word: no blank, no control character.
bool takes_word(int c, int) { return c > 0x20 && c < 0x7F; }
// A file name: the whole line, blanks and Shift-JIS characters included.
bool takes_name(int c, int) { return c >= 0x20 && c != 0x7F && c != 0xFF; }

struct EntryRule {
  int width;
  bool (*takes)(int c, int position);
  bool numeric;   // every prefix typed must stay within the kind's numbers
  bool pairs;     // takes double-byte characters (two bytes of the width)
};
constexpr EntryRule EntryRules[] = {
    {8, takes_hex, true, false},      // ENTRY_HEX32
    {4, takes_hex, true, false},      // ENTRY_HEX16
    {11, takes_count, true, false},   // ENTRY_COUNT: "-2147483648"
    {21, takes_word, true, false},    // ENTRY_LOAD_ADDRESS: columns 55-75, the rest of the prompt
    {19, takes_name, false, true},    // ENTRY_FILE_NAME: the longest name taken
};

int digit_value(int c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool hex_number(const char* text, uint32_t limit, uint32_t* value)
{
  uint64_t v = 0;
  if (*text == 0) return false;
  for (; *text; ++text) {
    if (!is_hex_digit(*text)) return false;
    v = v * 16 + uint64_t(digit_value(*text));
    if (v > limit) return false;
  }
  *value = uint32_t(v);
  return true;
}

bool count_number(const char* text, uint32_t* value)
{
  bool negative = *text == '-';
  if (negative) ++text;
  if (*text == 0) return false;
  int64_t v = 0;
  for (; *text; ++text) {
    if (!is_decimal_digit(*text)) return false;
    v = v * 10 + (*text - '0');
    if (v > (negative ? int64_t(INT32_MAX) + 1 : int64_t(INT32_MAX))) return false;
  }
  *value = uint32_t(negative ? -v : v);
  return true;
}

bool has_digit(const char* text)
{
  for (; *text; ++text)
    if (is_hex_digit(*text)) return true;
  return false;
}

// The bytes of the last character of the text: 2 for a double-byte one.
int last_character_size(const char* text, int n)
{
  int at = 0, size = 0;
  while (at < n) {
    size = is_sjis_lead(uint8_t(text[at])) && at + 1 < n ? 2 : 1;
    at += size;
  }
  return size;
}

bool all_hex(const char* text)
{
  for (; *text; ++text)
    if (!is_hex_digit(*text)) return false;
  return true;
}

// With symbols known, an address takes a name (or name+HEX) as well, longer
// than the field: the field then shows the end of what is typed.
bool takes_names(int kind) { return kind == ENTRY_HEX32 && symbol_count() > 0; }

void show_typed(const EntryField& field, int width, const char* text, int n)
{
  const int first = n > width ? n - width : 0;
  write_blanks(field.column, field.row, field.attribute, width);
  write_at(field.column, field.row, field.attribute, text + first);
}

void put_back(const EntryField& field, int width)
{
  if (field.before) write_at(field.column, field.row, field.before_attribute, field.before);
  else write_blanks(field.column, field.row, field.before_attribute, width);
}

}  // namespace

bool entry_number(int kind, const char* text, uint32_t* value)
{
  switch (kind) {
    case ENTRY_HEX32: return hex_number(text, 0xFFFFFFFFu, value) || symbol_value(text, value);
    case ENTRY_HEX16: return hex_number(text, 0xFFFFu, value);
    case ENTRY_COUNT: return count_number(text, value);
    case ENTRY_LOAD_ADDRESS: {
      // parse_number takes the last eight characters as the digits: a
      // digit other than 0 before them stands for more than 32 bits.
      int length = 0;
      while (text[length]) ++length;
      for (int i = 0; i < length - 8; ++i)
        if (is_hex_digit(text[i]) && text[i] != '0') return false;
      if (length == 0) return false;
      *value = uint32_t(parse_number(text));
      return true;
    }
  }
  return false;
}

int enter_text(const EntryField& field, char* text)
{
  const EntryRule& rule = EntryRules[field.kind];
  const bool names = takes_names(field.kind);
  const int limit = names ? ENTRY_TEXT_SIZE - 1 : rule.width;
  int n = 0;
  text[0] = 0;
  write_blanks(field.column, field.row, field.attribute, rule.width);
  console_gotoxy(field.column, field.row);
  for (;;) {
    KeyPress key = read_keypress();
    int c = key.code;
    if (key.second >= 0 && rule.pairs && c != 0 && n + 2 <= rule.width) {
      text[n++] = char(c);
      text[n++] = char(key.second);
      text[n] = 0;
      console_set_attribute(field.attribute);
      console_putch(c);
      console_putch(key.second);
    } else if (key.second >= 0) {
      console_beep();   // an extended key, or a double-byte character where none fits
    } else if (c == KEY_ESC || (c == KEY_ENTER && n == 0)) {
      put_back(field, rule.width);
      if (c == KEY_ESC) take_rest_of_function_key();
      text[0] = 0;
      return ENTRY_CANCELLED;
    } else if (c == KEY_ENTER) {
      uint32_t value = 0;
      if (!rule.numeric || entry_number(field.kind, text, &value)) return ENTRY_DONE;
      console_beep();   // a sign without digits
    } else if (c == KEY_BACKSPACE || c == KEY_DELETE) {
      if (n == 0) {
        console_beep();
        continue;
      }
      const int size = last_character_size(text, n);
      n -= size;
      text[n] = 0;
      if (names) {
        show_typed(field, rule.width, text, n);
        continue;
      }
      write_blanks(field.column + n, field.row, field.attribute, size);
      console_gotoxy(field.column + n, field.row);
    } else {
      // The character must fit, be one the field takes, and keep a number in range.
      bool fits = n < limit && (names ? takes_word(c, n) : rule.takes(c, n));
      if (fits) {
        text[n] = char(c);
        text[n + 1] = 0;
        uint32_t value = 0;
        const bool number = !names || all_hex(text);
        if (rule.numeric && number && has_digit(text) && !entry_number(field.kind, text, &value)) fits = false;
        text[n] = 0;
      }
      if (!fits) {
        console_beep();
        continue;
      }
      text[n++] = char(c);
      text[n] = 0;
      if (names) {
        show_typed(field, rule.width, text, n);
        continue;
      }
      console_set_attribute(field.attribute);
      console_putch(c);
    }
  }
}

int enter_value(const EntryField& field, uint32_t* value)
{
  char text[ENTRY_TEXT_SIZE];
  if (enter_text(field, text) != ENTRY_DONE) return ENTRY_CANCELLED;
  return entry_number(field.kind, text, value) ? ENTRY_DONE : ENTRY_CANCELLED;
}
