// The symbols the session knows: those of the last ELF program loaded, or
// of the ELF file or nm listing named when the program started. With none
// known every lookup fails and the screens are as without this room.
#pragma once

#include <cstdint>
#include <string>

typedef struct Elf Elf;   // libelf's handle

// Replaces the known symbols with the named ones of an ELF file opened with
// libelf: functions, objects and plain labels that stand in a section or are
// absolute, each at its value plus offset (an ELF loaded at an offset moves
// its symbols with it). The known symbols stay when the file has no symbol
// table. Returns the number taken.
int symbols_take_elf(Elf* elf, uint32_t offset = 0);

// Reads a file of symbols: an ELF file, told by its first bytes, or an nm
// listing (lines of address, type letter, name; undefined symbols and the
// names of listed files skipped). On failure the known symbols stay and
// `message` says what is wrong, in English, with the file's name.
bool symbols_read_file(const char* path, std::string* message);

// What makes an ELF file opened with libelf no program for this board: not
// ELF, not 32-bit big-endian m68k, or cut short before its section headers.
// nullptr when it will do.
const char* elf_fault(Elf* elf);

void symbols_clear();
int symbol_count();

// The name to show for an address, or nullptr when none stands there. Of
// several names at one address a global one goes before a local one, and a
// function before anything else.
const char* symbol_name_at(uint32_t address);

// The address a text names: a symbol's name, or name+HEX (a hexadecimal
// offset, + or -). false when it is neither or no such symbol is known.
bool symbol_value(const char* text, uint32_t* address);
