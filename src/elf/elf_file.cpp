#include "src/elf/elf_file.h"

#include <gelf.h>

#include <cstring>

#include "platform/dos/dos.h"

namespace {

constexpr unsigned long READ_CHUNK = 64 * 1024;
constexpr unsigned long LARGEST_FILE = 64ul * 1024 * 1024;   // far beyond any 68020 board's program
constexpr uint64_t ADDRESS_SPACE = uint64_t(1) << 32;

bool library_ready()
{
  static const bool ready = elf_version(EV_CURRENT) != EV_NONE;
  return ready;
}

ElfStatus read_whole(int handle, std::vector<char>* image)
{
  image->clear();
  if (dos_rewind(handle) != 0) return ELF_UNREADABLE;
  for (;;) {
    const size_t have = image->size();
    if (have > LARGEST_FILE) return ELF_UNREADABLE;
    image->resize(have + READ_CHUNK);
    const long n = dos_read_block(handle, image->data() + have, READ_CHUNK);
    if (n < 0) return ELF_UNREADABLE;
    image->resize(have + size_t(n));
    if (n == 0) return ELF_DONE;
  }
}

// Identification and header: 32-bit, big-endian, m68k.
ElfStatus check_header(Elf* elf)
{
  if (elf_kind(elf) != ELF_K_ELF) return ELF_BAD_HEADER;
  size_t length = 0;
  const char* ident = elf_getident(elf, &length);
  if (!ident || length < EI_NIDENT) return ELF_BAD_HEADER;
  if (ident[EI_CLASS] != ELFCLASS32 || ident[EI_DATA] != ELFDATA2MSB) return ELF_NOT_M68K;
  const Elf32_Ehdr* header = elf32_getehdr(elf);
  if (!header) return ELF_BAD_HEADER;
  if (header->e_machine != EM_68K) return ELF_NOT_M68K;
  return ELF_DONE;
}

// The linker often puts the ELF header and the program header table at the
// front of the first segment, with padding up to the first section: they are
// the file's own bookkeeping, no part of the program, and written to the
// board they would overwrite what lies below it (the exception vectors at 0).
// So a segment starts at its first allocated section with contents; one
// without section headers is taken whole.
void skip_leading_headers(Elf* elf, ElfSegment* s)
{
  uint64_t first = uint64_t(s->offset) + s->file_size;
  for (Elf_Scn* section = elf_nextscn(elf, nullptr); section; section = elf_nextscn(elf, section)) {
    const Elf32_Shdr* h = elf32_getshdr(section);
    if (!h || !(h->sh_flags & SHF_ALLOC) || h->sh_type == SHT_NOBITS || h->sh_size == 0) continue;
    if (h->sh_offset >= s->offset && h->sh_offset < first) first = h->sh_offset;
  }
  if (first >= uint64_t(s->offset) + s->file_size) return;
  const uint32_t skip = uint32_t(first - s->offset);
  s->address += skip;
  s->offset += skip;
  s->file_size -= skip;
  s->memory_size -= skip;
}

}  // namespace

bool elf_signature(const uint8_t* bytes, unsigned long count)
{
  return count >= 4 && std::memcmp(bytes, ELFMAG, SELFMAG) == 0;
}

ElfStatus elf_file_read(int handle, ElfFile* file)
{
  file->elf = nullptr;
  if (!library_ready()) return ELF_UNREADABLE;
  if (ElfStatus status = read_whole(handle, &file->image); status != ELF_DONE) return status;
  if (!elf_signature(reinterpret_cast<const uint8_t*>(file->image.data()), file->image.size())) return ELF_NOT_ELF;
  file->elf = elf_memory(file->image.data(), file->image.size());
  if (!file->elf) return ELF_BAD_HEADER;
  const ElfStatus status = check_header(file->elf);
  if (status != ELF_DONE) elf_file_close(file);
  return status;
}

ElfStatus elf_file_open(const char* name, ElfFile* file)
{
  file->elf = nullptr;
  const int handle = dos_open_text(name);
  if (handle < 0) return ELF_UNREADABLE;
  const ElfStatus status = elf_file_read(handle, file);
  dos_close(handle);
  return status;
}

void elf_file_close(ElfFile* file)
{
  if (file->elf) elf_end(file->elf);
  file->elf = nullptr;
  file->image.clear();
}

ElfStatus elf_load_segments(const ElfFile* file, uint32_t limit, uint32_t* entry,
                            std::vector<ElfSegment>* segments)
{
  segments->clear();
  const Elf32_Ehdr* header = elf32_getehdr(file->elf);
  if (!header) return ELF_BAD_HEADER;
  if (header->e_type != ET_EXEC) return ELF_NOT_M68K;
  size_t count = 0;
  if (elf_getphdrnum(file->elf, &count) != 0) return ELF_BAD_HEADER;
  const uint64_t size = file->image.size();
  if (count == 0 || header->e_phentsize != sizeof(Elf32_Phdr) ||
      uint64_t(header->e_phoff) + uint64_t(count) * sizeof(Elf32_Phdr) > size)
    return ELF_BAD_HEADER;
  const Elf32_Phdr* table = elf32_getphdr(file->elf);
  if (!table) return ELF_BAD_HEADER;
  uint64_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    const Elf32_Phdr& p = table[i];
    if (p.p_type != PT_LOAD || p.p_memsz == 0) continue;
    total += p.p_memsz;
    if (uint64_t(p.p_offset) + p.p_filesz > size || p.p_filesz > p.p_memsz ||
        uint64_t(p.p_paddr) + p.p_memsz > ADDRESS_SPACE || total > limit)
      return ELF_BAD_SEGMENT;
    segments->push_back({p.p_paddr, p.p_filesz, p.p_memsz, p.p_offset});
    skip_leading_headers(file->elf, &segments->back());
  }
  if (segments->empty()) return ELF_BAD_SEGMENT;
  *entry = header->e_entry;
  return ELF_DONE;
}
