// What the S-record and Intel HEX loaders share: the file-name prompt and
// open, the search for a record start, hexadecimal bytes with the running
// checksum sum, placing a record's bytes in target memory, the progress line
// and the closing messages, all on the bottom row from column 45.
#pragma once

#include <cstdint>

constexpr unsigned LOAD_TEXT = 0x1F;    // the prompt, counts, addresses, checksums
constexpr unsigned LOAD_MARK = 0x1E;    // record types and the fault messages
constexpr int LOAD_COLUMN = 45;

struct LoadFile {
  int handle;
  uint16_t sum;        // running sum of the bytes of the current record
  bool sums_good;      // every record's checksum added up
  bool format_error;   // too many characters before a record, or a broken record
};

// Asks for the file name and opens it. On failure shows the open error,
// waits for a key and ends the link as a load ends; false.
bool open_load_file(LoadFile* file);

// Reads up to the record mark. More than 11 other characters before it (the
// end of the file included) is a format error; false.
bool find_record_start(LoadFile* file, char mark);

// One byte as two hexadecimal digits, added to the sum. A character that is
// no hexadecimal digit (the end of the file included) is a format error.
bool read_hex_byte(LoadFile* file, uint8_t* byte);
// A count of bytes, most significant first, into a 32-bit value.
bool read_hex_value(LoadFile* file, int bytes, uint32_t* value);

// Writes the record's n bytes at the address and leaves the target bytes
// around them as they were.
void place_record(uint32_t address, const uint8_t* data, int n);

// "<%2lx>-<%2x>" with the checksum byte and the result, then ok_text when
// the result is 0, else error_text (which clears sums_good).
void show_checksum(LoadFile* file, uint8_t checksum, uint8_t result, const char* ok_text,
                   const char* error_text);

// The closing message (with "expand address " when asked), the file closed,
// the link emptied.
void finish_load(LoadFile* file, bool expand_address);

// At the bottom row, column 45.
void load_line_start();
int load_row();
