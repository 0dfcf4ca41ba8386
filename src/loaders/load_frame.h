// What the S-record, Intel HEX and ELF loaders share: the file-name prompt
// and open, the search for a record start, hexadecimal bytes with the running
// checksum sum, gathering the loaded bytes into page images for the target,
// the progress line and the closing messages, all on the bottom row from
// column 45.
#pragma once

#include <cstdint>

constexpr unsigned LOAD_TEXT = 0x1F;    // the prompt, counts, addresses, checksums
constexpr unsigned LOAD_MARK = 0x1E;    // record types and the fault messages
constexpr int LOAD_COLUMN = 45;
constexpr int LOAD_MESSAGE_WIDTH = 34;
// The bottom row from LOAD_COLUMN to column 79, where the address warning
// of a load ends: a new load's prompt clears it all.
constexpr int LOAD_ROW_WIDTH = 35;
constexpr int TARGET_PAGE = 256;

// The target page the load is filling: bytes the load gave, in file order
// (a later byte for the same address wins), and which of the 256 it gave.
struct PageImage {
  bool open;
  uint32_t base;           // a multiple of 256
  int given_count;
  bool given[TARGET_PAGE];
  uint8_t bytes[TARGET_PAGE];
};

struct LoadFile {
  int handle;
  uint16_t sum;         // running sum of the bytes of the current record
  bool sums_good;       // every record's checksum added up
  bool format_error;    // too many characters before a record, or a broken record
  bool read_error;      // the file could not be read to its end
  bool stopped;         // ESC, or a page exchange abandoned
  bool address_jump;    // data not placed where its address fields say
  uint32_t stop_address;   // where the load stopped
  uint32_t reached;     // the address after the last byte placed
  const char* refused;  // the file was refused before anything was sent: why
  PageImage page;
};

// Asks for the file name (the whole line typed) and opens it. On failure
// shows why, waits for a key and ends the link as a load ends; false.
bool open_load_file(LoadFile* file);

// The next character of the file, -1 at its end; a failed read sets
// read_error and reads as the end.
int next_char(LoadFile* file);

// Before each record: ESC pressed stops the load; other keys typed are kept
// for after it.
bool load_goes_on(LoadFile* file);

// Reads up to the record mark. More than 11 other characters before it (the
// end of the file included) is a format error; false.
bool find_record_start(LoadFile* file, char mark);

// One byte as two hexadecimal digits, added to the sum. A character that is
// no hexadecimal digit (the end of the file included) is a format error.
bool read_hex_byte(LoadFile* file, uint8_t* byte);
// A count of bytes, most significant first, into a 32-bit value.
bool read_hex_value(LoadFile* file, int bytes, uint32_t* value);

// Puts n bytes for the address into the page images. A page is sent when the
// load moves on to another page; false when that exchange was abandoned and
// the load stops. The target bytes the load does not give stay as they were.
bool place_bytes(LoadFile* file, uint32_t address, const uint8_t* data, uint32_t n);

// "<%2lx>-<%2x>" with the checksum byte and the result, then ok_text when
// the result is 0, else error_text (which clears sums_good).
void show_checksum(LoadFile* file, uint8_t checksum, uint8_t result, const char* ok_text,
                   const char* error_text);

// Sends the page still pending, then the closing message (with "expand
// address " when asked), the file closed, the link emptied.
void finish_load(LoadFile* file, bool expand_address);

// A message padded to the width at column 45 of the bottom row.
void show_load_message(unsigned attribute, const char* text, int width);

// At the bottom row, column 45.
void load_line_start();
int load_row();
