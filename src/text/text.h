// Text and number routines shared by the whole program: NUL-terminated byte
// texts in caller-supplied buffers, fixed limits, no allocation.
//
// Word characters are bytes above 0x20 taken as signed 8-bit values, so
// spaces, control bytes and every byte 0x80-0xFF separate words. Words and
// lines are numbered from 1; both 0x0A and 0x0D end a line.
#pragma once

#include <cstdint>

// Upper-case hexadecimal without leading zeros ("0" for zero), ended by two
// 0 bytes; the destination needs at least 10 bytes.
void hex_text(uint32_t value, char* destination);

// The empty text: bytes 0 and 1 set to 0.
void text_clear(char* destination);

// text_clear, then text_append of the source.
void text_copy(char* destination, const char* source);

// The destination's first 129 characters at most, then the source's first 129
// at most; the destination needs at least 259 bytes of room.
void text_append(char* destination, const char* source);

// Line n of the source, its line end included (at most 129 characters kept).
void text_line(char* destination, const char* source, int n);

// The number of words; 0 when the text is 196 characters or longer.
int word_count(const char* text);

// 0 and word n (1 or more) in the destination (at least 97 bytes), ended by
// two 0 bytes; -1 and the empty text when there is no such word or it does
// not lie within positions 0-94.
int word_at(const char* text, int n, char* destination);

// 1 when both texts are non-empty and the text begins with the whole prefix.
int starts_with(const char* prefix, const char* text);

// 1 when both texts are non-empty, of equal length, at most 95 characters
// long and equal byte by byte.
int text_equal(const char* a, const char* b);

// The number of the last word of the text that starts with the prefix; 0 when
// none does.
int find_word(const char* text, const char* prefix);

// A typed hexadecimal number: at most 32 characters read, non-digits count as
// zero digits (only the last 8 characters can contribute), negated when a word
// of the text begins with "-".
int32_t parse_number(const char* text);
