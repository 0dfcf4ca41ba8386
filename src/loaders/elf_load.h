// ELF executables at the S-record loader's prompt, told apart by their first
// bytes.
#pragma once

#include <cstdint>

#include "src/loaders/load_frame.h"

// The open file starts as an ELF file does; it is read again from its start.
bool elf_file_named(LoadFile* file);
// Loads its segments (or refuses it, writing nothing) and closes the load.
void load_elf(LoadFile* file, uint32_t load_offset);
