// dis68: the disassembler on the command line.
//   dis68 [-a HEXADDRESS] FILE        raw big-endian bytes loaded at the address ("-": stdin)
//   dis68 [-a HEXADDRESS] -x HEXWORD...  the bytes as hexadecimal words
//   dis68 [--start ADDRESS] [--stop ADDRESS] ELF-FILE  its executable sections, with label rows
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/program_options.h"
#include "src/disasm/disasm.h"
#include "src/symbols/symbols.h"

namespace {

const char USAGE[] =
    "usage: dis68 [-a HEXADDRESS] FILE\n"
    "       dis68 [-a HEXADDRESS] -x HEXWORD...\n"
    "       dis68 [--start ADDRESS] [--stop ADDRESS] ELF-FILE\n"
    "       dis68 --help | --version\n";

const char HELP_TEXT[] =
    "\n"
    "Disassembles MC68020 and MC68881 code as the debugger shows it: one line per\n"
    "instruction, its address, its words and its text.\n"
    "\n"
    "  FILE          raw big-endian bytes; - reads standard input\n"
    "  ELF-FILE      a 32-bit big-endian m68k ELF file (told by its first bytes):\n"
    "                every executable section at its address, a row \"name:\"\n"
    "                before each instruction a symbol names\n"
    "  --start, --stop ADDRESS  only the instructions from the start address up\n"
    "                to (not including) the stop address; ADDRESS is hexadecimal\n"
    "                or a symbol, name or name+HEX\n"
    "  -x HEXWORD... the words given, each 1 to 4 hexadecimal digits\n"
    "  -a HEXADDRESS the address of the first byte (default 0)\n"
    "\n"
    "Exit status: 0 done, 1 a file that cannot be read or ends in an odd byte\n"
    "(the whole words before it are shown), 2 a wrong argument.\n";

// A wrong argument: what was wrong, then the usage.
int usage_error(const char* what, const char* word)
{
    if (*word)
        std::fprintf(stderr, "dis68: %s: '%s'\n", what, word);
    else
        std::fprintf(stderr, "dis68: %s\n", what);
    std::fputs(USAGE, stderr);
    return 2;
}

// 1 to max_digits hexadecimal digits and nothing else.
bool parse_hex(const char* s, int max_digits, uint32_t& value)
{
    int n = 0;
    uint32_t v = 0;
    for (; s[n]; ++n) {
        char c = s[n];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0 || n >= max_digits)
            return false;
        v = (v << 4) | uint32_t(d);
    }
    value = v;
    return n > 0;
}

bool read_all(std::FILE* f, std::vector<uint8_t>& bytes)
{
    // A file's size is known: one read into a vector of that size (growing
    // it by copies costs more than the disassembly of a small file).
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        bytes.resize(size_t(st.st_size));
        size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
        bytes.resize(got);
        if (got < size_t(st.st_size))
            return !std::ferror(f);
    }
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    return !std::ferror(f);
}

// A regular file of some bytes is mapped, not read: a read copies the bytes
// into pages the kernel must first clear. Anything else is read.
struct MappedFile {
    const uint8_t* data = nullptr;
    size_t size = 0;
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    MappedFile(MappedFile&& other) noexcept : data(other.data), size(other.size) { other.data = nullptr; }
    ~MappedFile()
    {
        if (data)
            munmap(const_cast<uint8_t*>(data), size);
    }
};

// A mapped file cut short by another program while it is read faults on
// its lost pages: said, not a crash.
const char* MappedName = "";

void on_lost_page(int)
{
    const char* parts[] = {"dis68: ", MappedName, ": cut short while being read\n"};
    for (const char* part : parts)
        if (write(2, part, std::strlen(part)) < 0)
            break;
    _exit(1);
}

MappedFile map_file(const char* name)
{
    MappedFile file;
    MappedName = name;
    struct sigaction action {};
    action.sa_handler = on_lost_page;
    sigaction(SIGBUS, &action, nullptr);
    const int fd = open(name, O_RDONLY);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void* p = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (p != MAP_FAILED) {
            file.data = static_cast<const uint8_t*>(p);
            file.size = size_t(st.st_size);
        }
    }
    if (fd >= 0)
        close(fd);
    return file;
}

// Copies the input from `offset` into the code window; bytes past the end of
// the input are zero.
void fill_window(std::span<const uint8_t> bytes, size_t offset)
{
    size_t n = bytes.size() - offset;
    if (n > size_t(CODE_WINDOW_SIZE))
        n = CODE_WINDOW_SIZE;
    if (n)
        std::memcpy(CodeWindow, bytes.data() + offset, n);
    std::memset(CodeWindow + n, 0, CODE_WINDOW_SIZE - n);
}

// The lines gather in DisasmLine itself, each appended to the one before,
// and are written out whenever the next might not fit: no line is copied.
constexpr unsigned FULL = DISASM_LINE_CAPACITY - 1 - DISASM_INSTRUCTION_ROOM;
// A line flushed when it is longer always has room for the next instruction.
static_assert(FULL == DISASM_LAST_START);

void flush_lines()
{
    std::fwrite(DisasmLine.text, 1, DisasmLine.length, stdout);
    DisasmLine.length = 0;
    DisasmLine.text[0] = 0;
}

// Out of line, so that the loop over the instructions keeps its few values
// in registers.
[[gnu::noinline]] void put_label_row(const char* name)
{
    const std::string row = std::string(name) + ":\n";
    if (DisasmLine.length + row.size() > FULL)
        flush_lines();
    if (row.size() > FULL)
        std::fwrite(row.data(), 1, row.size(), stdout);
    else
        put_text(row.c_str());
}

// One line per instruction that starts before `until` (an offset into the
// bytes), after a label row ("name:") where a symbol stands at the
// instruction's address. The last one reads its words from the bytes after
// `until` when they are there.
void disassemble_all(std::span<const uint8_t> bytes, uint32_t start, size_t until)
{
    DisasmLine.length = 0;
    const bool labels = symbol_count() > 0;
    // The longest instruction is well under this; refill before reaching it.
    constexpr size_t REFILL = CODE_WINDOW_SIZE - 64;
    uint32_t address = start;
    // The window holds the bytes from `window` on; the instructions in it
    // start at offsets below `stop`, so that the loop over them tests one bound.
    for (size_t window = 0; window < until;) {
        fill_window(bytes, window);
        const unsigned stop = unsigned(std::min(until - window, REFILL + 1));
        unsigned at = 0;
        while (at < stop) {
            if (const char* name = labels ? symbol_name_at(address) : nullptr)
                put_label_row(name);
            // Without labels, as many instructions as the line has room
            // for; with them, one, whose label row was looked up above.
            code_offset = uint16_t(at);
            address = disassemble_listing(address, labels ? at + 1 : stop);
            at = code_offset;
            if (DisasmLine.length > FULL)
                flush_lines();
        }
        window += at;
    }
    flush_lines();
    std::fflush(stdout);
}

// A last byte without its pair is said, not shown as half of a word, when
// the listing reaches it; the whole words before it are disassembled. false
// when there was such a byte. Instructions start before `until` only.
bool disassemble_words(std::span<const uint8_t> bytes, uint32_t start, const char* name,
                       size_t until = SIZE_MAX)
{
    const bool odd = bytes.size() % 2;
    const uint8_t last = odd ? bytes.back() : 0;
    if (odd)
        bytes = bytes.first(bytes.size() - 1);
    disassemble_all(bytes, start, std::min(until, bytes.size()));
    const bool said = odd && until > bytes.size();
    if (said)
        std::fprintf(stderr, "dis68: %s: ends in an odd byte, %02X at %X, not disassembled\n", name,
                     unsigned(last), unsigned(start + bytes.size()));
    return !said;
}

// --start and --stop: a hexadecimal address or a symbol (name, name+HEX).
struct Range {
    const char* start_text = nullptr;
    const char* stop_text = nullptr;
    uint32_t start = 0;
    uint64_t stop = uint64_t(1) << 32;
};

bool address_of(const char* text, uint32_t& value)
{
    return parse_hex(text, 8, value) || symbol_value(text, &value);
}

// Every executable section of a 32-bit big-endian m68k ELF file at its
// address, with its symbols as label rows, within the range.
int disassemble_elf(const char* name, Range range)
{
    const int fd = open(name, O_RDONLY);
    if (fd < 0) {
        std::fprintf(stderr, "dis68: %s: %s\n", name, std::strerror(errno));
        return 1;
    }
    elf_version(EV_CURRENT);
    Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
    int status = 0;
    if (const char* fault = elf_fault(elf)) {
        std::fprintf(stderr, "dis68: %s: %s\n", name, fault);
        status = 1;
    } else {
        symbols_take_elf(elf);
        for (const char* const* text : {&range.start_text, &range.stop_text}) {
            uint32_t value = 0;
            if (*text && !address_of(*text, value)) {
                std::fprintf(stderr, "dis68: %s: no such address or symbol: '%s'\n", name, *text);
                status = 2;
            }
            if (*text && text == &range.start_text) range.start = value;
            if (*text && text == &range.stop_text) range.stop = value;
        }
        for (Elf_Scn* section = elf_nextscn(elf, nullptr); section && status != 2; section = elf_nextscn(elf, section)) {
            GElf_Shdr s;
            if (!gelf_getshdr(section, &s) || s.sh_type != SHT_PROGBITS || !(s.sh_flags & SHF_EXECINSTR) ||
                !(s.sh_flags & SHF_ALLOC))
                continue;
            Elf_Data* data = elf_getdata(section, nullptr);
            if (!data || !data->d_buf) {
                std::fprintf(stderr, "dis68: %s: a section cannot be read (%s)\n", name, elf_errmsg(-1));
                status = 1;
                continue;
            }
            const uint64_t first = std::max<uint64_t>(s.sh_addr, range.start);
            const uint64_t end = std::min<uint64_t>(s.sh_addr + data->d_size, range.stop);
            if (first >= end)
                continue;
            // The rest of the section goes along: an instruction that starts
            // before the stop is shown with its own words, not cut short.
            const uint8_t* bytes = static_cast<const uint8_t*>(data->d_buf) + (first - s.sh_addr);
            const std::span<const uint8_t> part(bytes, size_t(s.sh_addr + data->d_size - first));
            if (!disassemble_words(part, uint32_t(first), name, size_t(end - first)))
                status = 1;
        }
    }
    if (elf)
        elf_end(elf);
    close(fd);
    return status;
}

bool is_elf_file(const char* name)
{
    std::FILE* f = std::fopen(name, "rb");
    if (!f)
        return false;
    char magic[SELFMAG] = {};
    const bool elf = std::fread(magic, 1, SELFMAG, f) == SELFMAG && std::memcmp(magic, ELFMAG, SELFMAG) == 0;
    std::fclose(f);
    return elf;
}

}  // namespace

int main(int argc, char** argv)
{
    // The listing leaves in chunks of many kilobytes, each one write: a
    // buffer of the stream's own would copy a part of each and write twice.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    static const std::string help = std::string(USAGE) + HELP_TEXT;
    if (argc == 2 && answer_help_or_version(argv[1], "dis68", help.c_str()))
        return 0;
    uint32_t start = 0;
    int i = 1;
    Range range;
    for (; i + 1 < argc && (std::strcmp(argv[i], "--start") == 0 || std::strcmp(argv[i], "--stop") == 0); i += 2)
        (std::strcmp(argv[i], "--start") == 0 ? range.start_text : range.stop_text) = argv[i + 1];
    if (i < argc && (std::strcmp(argv[i], "--start") == 0 || std::strcmp(argv[i], "--stop") == 0))
        return usage_error("needs an address or a symbol", argv[i]);
    const bool ranged = range.start_text || range.stop_text;
    if (!ranged && i < argc && std::strcmp(argv[i], "-a") == 0) {
        if (i + 1 >= argc)
            return usage_error("-a needs a hexadecimal address", "");
        if (!parse_hex(argv[i + 1], 8, start))
            return usage_error("not a hexadecimal address of 1 to 8 digits", argv[i + 1]);
        i += 2;
    }
    if (i >= argc)
        return usage_error("no file and no -x", "");
    std::vector<uint8_t> bytes;
    const char* name = "-x";
    if (std::strcmp(argv[i], "-x") == 0) {
        if (ranged)
            return usage_error("--start and --stop are for ELF files", "-x");
        if (++i >= argc)
            return usage_error("-x needs hexadecimal words", "");
        for (; i < argc; ++i) {
            uint32_t word;
            if (!parse_hex(argv[i], 4, word))
                return usage_error("not a hexadecimal word of 1 to 4 digits", argv[i]);
            bytes.push_back(uint8_t(word >> 8));
            bytes.push_back(uint8_t(word));
        }
    } else {
        if (argv[i][0] == '-' && argv[i][1] != 0)
            return usage_error("unknown option", argv[i]);
        if (i + 1 != argc)
            return usage_error("one file only; more words after it", argv[i + 1]);
        name = argv[i];
        if (is_elf_file(name))
            return disassemble_elf(name, range);
        if (ranged)
            return usage_error("--start and --stop are for ELF files", name);
        bool is_stdin = std::strcmp(name, "-") == 0;
        if (!is_stdin) {
            if (const MappedFile file = map_file(name); file.data)
                return disassemble_words({file.data, file.size}, start, name) ? 0 : 1;
        }
        std::FILE* f = is_stdin ? stdin : std::fopen(name, "rb");
        if (!f) {
            std::fprintf(stderr, "dis68: %s: %s\n", name, std::strerror(errno));
            return 1;
        }
        bool ok = read_all(f, bytes);
        int error = errno;
        if (!is_stdin)
            std::fclose(f);
        if (!ok) {
            std::fprintf(stderr, "dis68: %s: %s\n", name, std::strerror(error));
            return 1;
        }
    }
    return disassemble_words(bytes, start, name && std::strcmp(name, "-") == 0 ? "standard input" : name) ? 0 : 1;
}
