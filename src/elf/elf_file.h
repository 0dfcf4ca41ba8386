// An m68k program file in ELF, read with libelf: the whole file taken into
// memory through the DOS file layer, then checked to be what a 68020 board
// runs (32-bit, big-endian, m68k). The loader takes its loadable segments
// from here; whoever wants its sections or symbols takes `elf` and walks it
// with libelf itself.
#pragma once

#include <libelf.h>

#include <cstdint>
#include <vector>

enum ElfStatus {
  ELF_DONE = 0,
  ELF_NOT_ELF,          // the file does not start as an ELF file does
  ELF_BAD_HEADER,       // the ELF header or the program header table is cut short or corrupted
  ELF_NOT_M68K,         // not a 32-bit big-endian m68k file (or, for a load, no executable)
  ELF_BAD_SEGMENT,      // a segment lies past the end of the file, or its sizes are absurd
  ELF_UNREADABLE,       // the file could not be read, or is too large to take in
};

struct ElfFile {
  std::vector<char> image;   // the whole file
  Elf* elf;                  // over image; nullptr when not open
};

// True when the bytes start as an ELF file does ("\x7f" "ELF").
bool elf_signature(const uint8_t* bytes, unsigned long count);

// Reads the file from the start of a DOS handle (left open) and checks its
// identification and header. ELF_DONE: file->elf is ready.
ElfStatus elf_file_read(int handle, ElfFile* file);
// The same for a file named in the DOS code page.
ElfStatus elf_file_open(const char* name, ElfFile* file);
void elf_file_close(ElfFile* file);

// One loadable segment (PT_LOAD), checked against the file, from its first
// allocated section on (the ELF and program headers before it are left out).
struct ElfSegment {
  uint32_t address;     // p_paddr: where it is loaded
  uint32_t file_size;   // bytes from the file, at image offset `offset`
  uint32_t memory_size; // file_size and then zeros (.bss)
  uint32_t offset;
};

// The entry address and the loadable segments of an executable (ET_EXEC).
// Every segment lies within the file, its file size no larger than its memory
// size, and within the 32-bit address space; their memory sizes together
// are at most limit bytes.
ElfStatus elf_load_segments(const ElfFile* file, uint32_t limit, uint32_t* entry,
                            std::vector<ElfSegment>* segments);
