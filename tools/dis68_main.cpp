// dis68: the disassembler on the command line.
//   dis68 [-a HEXADDRESS] FILE        raw big-endian bytes loaded at the address ("-": stdin)
//   dis68 [-a HEXADDRESS] -x HEXWORD...  the bytes as hexadecimal words
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "src/disasm/disasm.h"

namespace {

int usage()
{
    std::fputs("usage: dis68 [-a HEXADDRESS] FILE\n"
               "       dis68 [-a HEXADDRESS] -x HEXWORD...\n",
               stderr);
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
    uint32_t start = 0;
    int i = 1;
    if (i < argc && std::strcmp(argv[i], "-a") == 0) {
        if (i + 1 >= argc || !parse_hex(argv[i + 1], 8, start))
            return usage();
        i += 2;
    }
    if (i >= argc)
        return usage();
    std::vector<uint8_t> bytes;
    if (std::strcmp(argv[i], "-x") == 0) {
        if (++i >= argc)
            return usage();
        for (; i < argc; ++i) {
            uint32_t word;
            if (!parse_hex(argv[i], 4, word))
                return usage();
            bytes.push_back(uint8_t(word >> 8));
            bytes.push_back(uint8_t(word));
        }
    } else {
        if (i + 1 != argc || (argv[i][0] == '-' && argv[i][1] != 0))
            return usage();
        const char* name = argv[i];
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
    disassemble_all(bytes, start);
    return 0;
}
