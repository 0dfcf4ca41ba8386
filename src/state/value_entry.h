// Every value the user types goes through one entry routine: the field is
// blanked, typed characters are echoed up to the field's width, Backspace
// takes the last one back, ESC (or Enter on an empty field) cancels and puts
// back what the field showed. The key that ends or cancels an entry is used
// up by it. Which characters a field takes, how wide it is and what number
// its text stands for depend only on its kind.
#pragma once

#include <cstdint>

enum EntryKind {
  ENTRY_HEX32,          // an address or register: 8 hexadecimal digits, or a symbol's name
                        // (name+HEX) when symbols are known
  ENTRY_HEX16,          // the fill value: 4 hexadecimal digits
  ENTRY_COUNT,          // trace and jump count: a signed 32-bit decimal number
  ENTRY_LOAD_ADDRESS,   // the loaders' "ADDRESS = ": one word, read as parse_number reads it
  ENTRY_FILE_NAME,      // the loaders' "file name ": the whole line, up to 19 bytes (Shift-JIS)
};
constexpr int ENTRY_TEXT_SIZE = 64;   // the longest text taken (a symbol's name) and its end byte

struct EntryField {
  int kind;                   // an EntryKind
  int column, row;            // where the typed text starts
  unsigned attribute;         // the field's blanks and the echo
  const char* before;         // what the field showed before, put back on cancel; nullptr: blanks
  unsigned before_attribute;
};

enum EntryResult { ENTRY_DONE = 0, ENTRY_CANCELLED = 27 };

// The text typed (ENTRY_TEXT_SIZE bytes), at least one character when done.
int enter_text(const EntryField& field, char* text);
// The text typed, as a number of the field's kind.
int enter_value(const EntryField& field, uint32_t* value);

// The one place where a typed text becomes a number. false when the text
// stands for no number of the kind, or for one too large for it.
bool entry_number(int kind, const char* text, uint32_t* value);
