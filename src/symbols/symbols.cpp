#include "src/symbols/symbols.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

struct Symbol {
  uint32_t address;
  int rank;           // which of several names at one address is shown
  std::string name;
};

// Sorted by address, the shown name first at each address.
std::vector<Symbol> Symbols;

// Global before local, a function before anything else; of equals, the
// first in alphabetical order, whatever order the file lists them in.
int rank_of(bool global, bool function) { return (global ? 2 : 0) + (function ? 1 : 0); }

void sort_symbols(std::vector<Symbol>& symbols)
{
  std::sort(symbols.begin(), symbols.end(), [](const Symbol& a, const Symbol& b) {
    if (a.address != b.address) return a.address < b.address;
    return a.rank != b.rank ? a.rank > b.rank : a.name < b.name;
  });
}

// Names the assembler makes for itself are no help to a reader.
bool worth_showing(const char* name) { return name[0] && std::strncmp(name, ".L", 2) != 0; }

// The symbol tables of an ELF file; false when it has none.
bool read_elf_symbols(Elf* elf, uint32_t offset, std::vector<Symbol>& out)
{
  bool found = false;
  for (Elf_Scn* section = elf_nextscn(elf, nullptr); section; section = elf_nextscn(elf, section)) {
    GElf_Shdr header;
    if (!gelf_getshdr(section, &header) || header.sh_type != SHT_SYMTAB || header.sh_entsize == 0) continue;
    Elf_Data* data = elf_getdata(section, nullptr);
    if (!data) continue;
    found = true;
    const size_t count = data->d_size / header.sh_entsize;
    for (size_t i = 1; i < count; ++i) {
      GElf_Sym symbol;
      if (!gelf_getsym(data, int(i), &symbol)) break;
      const int type = GELF_ST_TYPE(symbol.st_info);
      const int binding = GELF_ST_BIND(symbol.st_info);
      if (type != STT_FUNC && type != STT_OBJECT && type != STT_NOTYPE) continue;
      if (symbol.st_shndx == SHN_UNDEF) continue;
      const char* name = elf_strptr(elf, header.sh_link, symbol.st_name);
      if (!name || !worth_showing(name)) continue;
      out.push_back({uint32_t(symbol.st_value + offset), rank_of(binding != STB_LOCAL, type == STT_FUNC), name});
    }
  }
  return found;
}

bool hex_digits(const std::string& text, uint32_t* value)
{
  if (text.empty() || text.size() > 8) return false;
  uint32_t v = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    v = (v << 4) | uint32_t(d);
  }
  *value = v;
  return true;
}

// One line of an nm listing: true and the symbol (or nothing, for a line
// that names none), false for a line that is no part of such a listing.
bool read_nm_line(const std::string& line, std::vector<Symbol>& out)
{
  std::vector<std::string> words;
  size_t at = 0;
  while (words.size() < 3) {
    at = line.find_first_not_of(" \t\r", at);
    if (at == std::string::npos) break;
    size_t end = words.size() < 2 ? line.find_first_of(" \t\r", at) : line.find_last_not_of(" \t\r") + 1;
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  if (words.empty()) return true;
  if (words.size() == 1 && words[0].back() == ':') return true;   // the file the next lines list
  if (words.size() == 2 && words[0].size() == 1) return true;    // undefined: no address
  uint32_t address;
  if (words.size() != 3 || words[1].size() != 1 || !hex_digits(words[0], &address)) return false;
  const char type = words[1][0];
  if (!std::isalpha(static_cast<unsigned char>(type))) return false;
  if (std::strchr("UuvwNn", type)) return true;   // undefined, debugging
  if (worth_showing(words[2].c_str()))
    out.push_back({address, rank_of(std::isupper(static_cast<unsigned char>(type)), type == 'T' || type == 't'), words[2]});
  return true;
}

bool read_nm_file(const char* path, std::vector<Symbol>& out, std::string* message)
{
  std::ifstream in(path);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!read_nm_line(line, out)) {
      *message = std::string(path) + ":" + std::to_string(number) + ": not an nm line of address, type and name";
      return false;
    }
  }
  return true;
}

const Symbol* find_name(const std::string& name)
{
  for (const Symbol& s : Symbols)
    if (s.name == name) return &s;
  return nullptr;
}

}  // namespace

int symbols_take_elf(Elf* elf, uint32_t offset)
{
  std::vector<Symbol> taken;
  if (!read_elf_symbols(elf, offset, taken)) return 0;
  sort_symbols(taken);
  Symbols.swap(taken);
  return int(Symbols.size());
}

bool symbols_read_file(const char* path, std::string* message)
{
  const int fd = open(path, O_RDONLY);
  if (fd < 0) {
    *message = std::string(path) + ": " + std::strerror(errno);
    return false;
  }
  char magic[SELFMAG] = {};
  const bool is_elf = read(fd, magic, SELFMAG) == SELFMAG && std::memcmp(magic, ELFMAG, SELFMAG) == 0;
  std::vector<Symbol> taken;
  bool ok = true;
  if (is_elf) {
    elf_version(EV_CURRENT);
    Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
    if (const char* fault = elf_fault(elf)) {
      *message = std::string(path) + ": " + fault;
      ok = false;
    } else if (!read_elf_symbols(elf, 0, taken)) {
      *message = std::string(path) + ": the ELF file has no symbol table (stripped?)";
      ok = false;
    }
    if (elf) elf_end(elf);
  }
  close(fd);
  if (!is_elf) ok = read_nm_file(path, taken, message);
  if (!ok) return false;
  sort_symbols(taken);
  Symbols.swap(taken);
  return true;
}

const char* elf_fault(Elf* elf)
{
  GElf_Ehdr header;
  if (!elf || elf_kind(elf) != ELF_K_ELF || !gelf_getehdr(elf, &header)) return "not a readable ELF file";
  if (header.e_ident[EI_CLASS] != ELFCLASS32 || header.e_ident[EI_DATA] != ELFDATA2MSB || header.e_machine != EM_68K)
    return "not a 32-bit big-endian m68k ELF file";
  // libelf finds no sections, without a word, where the file ends before them.
  size_t sections = 0;
  if (header.e_shoff != 0 && (elf_getshdrnum(elf, &sections) != 0 || sections == 0))
    return "the ELF file is cut short: its section headers lie past its end";
  return nullptr;
}

void symbols_clear() { Symbols.clear(); }

int symbol_count() { return int(Symbols.size()); }

const char* symbol_name_at(uint32_t address)
{
  auto at = std::lower_bound(Symbols.begin(), Symbols.end(), address,
                             [](const Symbol& s, uint32_t a) { return s.address < a; });
  return at != Symbols.end() && at->address == address ? at->name.c_str() : nullptr;
}

bool symbol_value(const char* text, uint32_t* address)
{
  if (Symbols.empty() || !text) return false;
  const std::string whole = text;
  if (const Symbol* s = find_name(whole)) {
    *address = s->address;
    return true;
  }
  // name+HEX or name-HEX: the last sign that follows a known name.
  for (size_t sign = whole.find_last_of("+-"); sign != std::string::npos && sign > 0;
       sign = whole.find_last_of("+-", sign - 1)) {
    uint32_t offset;
    const Symbol* s = find_name(whole.substr(0, sign));
    if (s && hex_digits(whole.substr(sign + 1), &offset)) {
      *address = whole[sign] == '+' ? s->address + offset : s->address - offset;
      return true;
    }
  }
  return false;
}
