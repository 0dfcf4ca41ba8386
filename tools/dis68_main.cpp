// dis68: the disassembler on the command line.
//   dis68 [-a HEXADDRESS] FILE        raw big-endian bytes loaded at the address ("-": stdin)
//   dis68 [-a HEXADDRESS] -x HEXWORD...  the bytes as hexadecimal words
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/program_options.h"
#include "src/disasm/disasm.h"

namespace {

const char USAGE[] =
    "usage: dis68 [-a HEXADDRESS] FILE\n"
    "       dis68 [-a HEXADDRESS] -x HEXWORD...\n"
    "       dis68 --help | --version\n";

const char HELP_TEXT[] =
    "\n"
    "Disassembles MC68020 and MC68881 code as the debugger shows it: one line per\n"
    "instruction, its address, its words and its text.\n"
    "\n"
    "  FILE          raw big-endian bytes; - reads standard input\n"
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
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    return !std::ferror(f);
}

// Copies the input from `offset` into the code window; bytes past the end of
// the input are zero.
void fill_window(const std::vector<uint8_t>& bytes, size_t offset)
{
    size_t n = bytes.size() - offset;
    if (n > size_t(CODE_WINDOW_SIZE))
        n = CODE_WINDOW_SIZE;
    if (n)
        std::memcpy(CodeWindow, bytes.data() + offset, n);
    std::memset(CodeWindow + n, 0, CODE_WINDOW_SIZE - n);
}

void disassemble_all(const std::vector<uint8_t>& bytes, uint32_t start)
{
    static char out[1 << 16];
    size_t used = 0;
    // The longest instruction is well under this; refill before reaching it.
    constexpr size_t REFILL = CODE_WINDOW_SIZE - 64;
    size_t window = 0;
    fill_window(bytes, 0);
    uint32_t address = start;
    for (size_t offset = 0; offset < bytes.size();) {
        if (offset - window > REFILL) {
            window = offset;
            fill_window(bytes, window);
        }
        code_offset = uint16_t(offset - window);
        DisasmLine.length = 0;
        DisasmLine.text[0] = 0;
        uint32_t next = disassemble(address);
        if (used + DisasmLine.length + 1 > sizeof out) {
            std::fwrite(out, 1, used, stdout);
            used = 0;
        }
        // Only a raw word's line has a carriage return, as its last character.
        std::memcpy(out + used, DisasmLine.text, DisasmLine.length);
        used += DisasmLine.length;
        if (used && out[used - 1] == '\r')
            out[used - 1] = '\n';
        offset += uint32_t(next - address);
        address = next;
    }
    std::fwrite(out, 1, used, stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    static const std::string help = std::string(USAGE) + HELP_TEXT;
    if (argc == 2 && answer_help_or_version(argv[1], "dis68", help.c_str()))
        return 0;
    uint32_t start = 0;
    int i = 1;
    if (i < argc && std::strcmp(argv[i], "-a") == 0) {
        if (i + 1 >= argc)
            return usage_error("-a needs a hexadecimal address", "");
        if (!parse_hex(argv[i + 1], 8, start))
            return usage_error("not a hexadecimal address of 1 to 8 digits", argv[i + 1]);
        i += 2;
    }
    if (i >= argc)
        return usage_error("no file and no -x", "");
    std::vector<uint8_t> bytes;
    const char* name = nullptr;
    if (std::strcmp(argv[i], "-x") == 0) {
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
        bool is_stdin = std::strcmp(name, "-") == 0;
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
    // A last byte without its pair is said, not shown as half of a word.
    const bool odd = bytes.size() % 2;
    uint8_t last = odd ? bytes.back() : 0;
    if (odd)
        bytes.pop_back();
    disassemble_all(bytes, start);
    if (odd) {
        std::fprintf(stderr, "dis68: %s: ends in an odd byte, %02X at %X, not disassembled\n",
                     std::strcmp(name, "-") == 0 ? "standard input" : name,
                     unsigned(last), unsigned(start + bytes.size()));
        return 1;
    }
    return 0;
}
