// Text and number routines. The limits are fixed and part of the behaviour:
// callers (the disassembly windows, the monitor commands) rely on them.
#include "src/text/text.h"

namespace {

constexpr int APPEND_KEEP = 129;      // characters kept of each text_append input
constexpr int LINE_AREA = 200;        // work area of text_line
constexpr int COUNT_LIMIT = 195;      // word_count gives 0 past this position
constexpr int WORD_LIMIT = 95;        // word_at and text_equal work within positions 0-94
constexpr int NUMBER_LIMIT = 32;      // characters parse_number reads

bool is_word_char(char c) {
  return static_cast<signed char>(c) > 0x20;
}

bool is_line_end(char c) {
  return c == 0x0A || c == 0x0D;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

}  // namespace

void hex_text(uint32_t value, char* destination) {
  int count = 0;
  uint32_t place = 1;
  if (value >= 0x10000000u) {
    count = 8;
    place = 0x10000000u;
  } else {
    while (count < 8 && value >= place) {
      place *= 16;
      ++count;
    }
    place /= 16;
  }
  int out = 0;
  if (count == 0) {
    destination[out++] = '0';
  }
  for (int i = 0; i < count; ++i) {
    unsigned digit = (value / place) % 16;
    destination[out++] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
    place /= 16;
  }
  destination[out] = 0;
  destination[out + 1] = 0;
}

void text_clear(char* destination) {
  destination[0] = 0;
  destination[1] = 0;
}

void text_copy(char* destination, const char* source) {
  text_clear(destination);
  text_append(destination, source);
}

void text_append(char* destination, const char* source) {
  // The work area lets the source overlap the destination.
  char work[2 * APPEND_KEEP + 1];
  int length = 0;
  for (int i = 0; i < APPEND_KEEP && destination[i] != 0; ++i) work[length++] = destination[i];
  for (int i = 0; i < APPEND_KEEP && source[i] != 0; ++i) work[length++] = source[i];
  work[length] = 0;
  for (int i = 0; i <= length; ++i) destination[i] = work[i];
}

void text_line(char* destination, const char* source, int n) {
  // Each line is gathered from the start of the work area; a line end that is
  // not the n-th leaves its line there, so a source that ends after a line end
  // gives the last complete line again. Characters of a line beyond the work
  // area's room are dropped.
  char work[LINE_AREA] = {};
  int fill = 0;
  int lines = 0;
  for (const char* p = source; *p != 0; ++p) {
    if (fill < LINE_AREA - 1) {
      work[fill++] = *p;
      work[fill] = 0;
    }
    if (is_line_end(*p)) {
      if (++lines == n) break;
      fill = 0;
    }
  }
  text_clear(destination);
  text_append(destination, work);
}

int word_count(const char* text) {
  int words = 0;
  bool in_word = false;
  for (int i = 0; text[i] != 0; ++i) {
    if (i >= COUNT_LIMIT) return 0;
    if (is_word_char(text[i])) {
      if (!in_word) ++words;
      in_word = true;
    } else {
      in_word = false;
    }
  }
  return words;
}

int word_at(const char* text, int n, char* destination) {
  text_clear(destination);
  if (n < 1 || word_count(text) < n) return -1;
  int position = 0;
  int words = 0;
  bool in_word = false;
  for (; text[position] != 0; ++position) {
    if (is_word_char(text[position])) {
      if (!in_word && ++words == n) break;
      in_word = true;
    } else {
      in_word = false;
    }
  }
  int length = 0;
  for (; is_word_char(text[position]); ++position) {
    if (position >= WORD_LIMIT) {
      text_clear(destination);
      return -1;
    }
    destination[length++] = text[position];
  }
  destination[length] = 0;
  destination[length + 1] = 0;
  return 0;
}

int starts_with(const char* prefix, const char* text) {
  if (prefix[0] == 0 || text[0] == 0) return 0;
  for (int i = 0; prefix[i] != 0; ++i) {
    if (prefix[i] != text[i]) return 0;
  }
  return 1;
}

int text_equal(const char* a, const char* b) {
  int length_a = 0;
  while (a[length_a] != 0) ++length_a;
  int length_b = 0;
  while (b[length_b] != 0) ++length_b;
  if (length_a != length_b || length_a == 0) return 0;
  for (int i = 0; a[i] != 0; ++i) {
    if (i >= WORD_LIMIT || a[i] != b[i]) return 0;
  }
  return 1;
}

int find_word(const char* text, const char* prefix) {
  char word[256];
  int found = 0;
  int words = word_count(text);
  for (int k = 1; k <= words; ++k) {
    word_at(text, k, word);
    if (starts_with(prefix, word)) found = k;
  }
  return found;
}

int32_t parse_number(const char* text) {
  int length = 0;
  while (length < NUMBER_LIMIT && text[length] != 0) ++length;
  uint32_t result = 0;
  uint32_t place = 1;
  for (int i = length - 1; i >= 0; --i) {
    result += static_cast<uint32_t>(hex_digit(text[i])) * place;
    place *= 16;
  }
  if (find_word(text, "-") != 0) result = 0u - result;
  return static_cast<int32_t>(result);
}
