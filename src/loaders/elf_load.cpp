// An ELF executable named at "s file load ": its loadable segments go to
// load_offset plus their physical addresses through the same page images as
// the records of an S-record file, each .bss tail as zeros. The file is
// checked whole before anything is sent, so a malformed one writes nothing.
#include "src/loaders/elf_load.h"

#include <cstring>

#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "src/elf/elf_file.h"
#include "src/link/protocol.h"
#include "src/loaders/load_frame.h"
#include "src/symbols/symbols.h"

namespace {

// More than this in all segments is taken for a corrupted size: at 9600 bps
// it would take hours.
constexpr uint32_t SEGMENTS_LIMIT = 16u * 1024 * 1024;

// Why a file is refused, by ElfStatus.
constexpr const char* RefusedTexts[] = {
    nullptr,
    "\xcc\xab\x2d\xcf\xaf\xc4\x20\xb4\xd7\x2d",   // ELF_NOT_ELF: "ﾌｫ-ﾏｯﾄ ｴﾗ-"
    "ELF \xcd\xaf\xc0\xde \xb4\xd7-",               // ELF_BAD_HEADER: "ELF ﾍｯﾀﾞ ｴﾗ-"
    "m68k ELF \xcc\xdf\xdb\xb8\xde\xd7\xd1 \xc3\xde\xca \xc5\xb2",   // ELF_NOT_M68K: "m68k ELF ﾌﾟﾛｸﾞﾗﾑ ﾃﾞﾊ ﾅｲ"
    "ELF \xbe\xb8\xde\xd2\xdd\xc4 \xb4\xd7-",       // ELF_BAD_SEGMENT: "ELF ｾｸﾞﾒﾝﾄ ｴﾗ-"
    "\xd6\xd0\xba\xd0 \xb4\xd7-",                   // ELF_UNREADABLE: "ﾖﾐｺﾐ ｴﾗ-"
};

// "ELF n " and the segment's address and size on the bottom row.
void show_segment(int number, uint32_t address, uint32_t size)
{
  load_line_start();
  console_set_attribute(LOAD_MARK);
  console_printf("ELF %d ", number);
  console_set_attribute(LOAD_TEXT);
  console_printf("%8lx %8lx      ", (unsigned long)address, (unsigned long)size);
}

// A segment's file bytes, then its zeros, a page's worth at a time with a
// look for ESC between.
bool load_segment(LoadFile* file, const ElfFile& elf, const ElfSegment& s, uint32_t address)
{
  static const uint8_t Zeros[TARGET_PAGE] = {};
  for (uint32_t done = 0; done < s.memory_size;) {
    if (!load_goes_on(file)) return false;
    uint32_t n = s.memory_size - done < uint32_t(TARGET_PAGE) ? s.memory_size - done : uint32_t(TARGET_PAGE);
    const uint8_t* bytes = Zeros;
    if (done < s.file_size) {
      if (n > s.file_size - done) n = s.file_size - done;
      bytes = reinterpret_cast<const uint8_t*>(elf.image.data()) + s.offset + done;
    }
    if (!place_bytes(file, address + done, bytes, n)) return false;
    done += n;
  }
  return true;
}

}  // namespace

bool elf_file_named(LoadFile* file)
{
  uint8_t first[4];
  unsigned long n = 0;
  for (int c; n < sizeof first && (c = next_char(file)) >= 0;) first[n++] = uint8_t(c);
  dos_rewind(file->handle);
  return elf_signature(first, n);
}

void load_elf(LoadFile* file, uint32_t load_offset)
{
  ElfFile elf;
  std::vector<ElfSegment> segments;
  uint32_t entry = 0;
  ElfStatus status = elf_file_read(file->handle, &elf);
  if (status == ELF_DONE) status = elf_load_segments(&elf, SEGMENTS_LIMIT, &entry, &segments);
  if (status != ELF_DONE) {
    file->refused = RefusedTexts[status];
  } else {
    bool loaded = true;
    for (size_t i = 0; i < segments.size() && loaded; ++i) {
      const uint32_t address = load_offset + segments[i].address;
      show_segment(int(i + 1), address, segments[i].memory_size);
      loaded = load_segment(file, elf, segments[i], address);
    }
    // The program's entry is offered as the new PC, sent with the next trace
    // or jump; its symbols, moved by the offset too, become the session's.
    if (loaded) {
      set_image_long(REG_PC, load_offset + entry);
      symbols_take_elf(elf.elf, load_offset);
    }
  }
  elf_file_close(&elf);
  finish_load(file, false);
}
