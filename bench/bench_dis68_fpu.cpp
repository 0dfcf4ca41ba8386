// dis68 on code of which one instruction in three is a floating-point one,
// against m68k-linux-gnu-objdump on the same bytes, both as whole processes;
// and the rate of the real-number formatter alone.
//
// The code is cut from the text sections of the m68k C library (integer
// instructions) and maths library (floating-point instructions) and laid
// out two integer instructions, then one floating-point instruction, to 1 MiB.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "src/disasm/disasm.h"
#include "src/disasm/fpu/real_format.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> text_section(const std::string& library, const std::string& scratch)
{
    std::string bin = scratch + "/text.bin";
    if (std::system(("m68k-linux-gnu-objcopy -O binary --only-section=.text " + library + " " + bin).c_str()) != 0)
        return {};
    std::ifstream f(bin, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Cuts code into instructions with the disassembler itself; keeps those
// whose first word is (or is not) an F-line coprocessor word.
std::vector<std::vector<uint8_t>> instructions(const std::vector<uint8_t>& code, bool floating)
{
    std::vector<std::vector<uint8_t>> out;
    for (size_t offset = 0; offset + 64 < code.size();) {
        std::memcpy(CodeWindow, code.data() + offset, 64);
        code_offset = 0;
        DisasmLine.length = 0;
        uint32_t length = disassemble(uint32_t(offset)) - uint32_t(offset);
        bool is_fp = (CodeWindow[0] & 0xFE) == 0xF2;
        bool raw = DisasmLine.length > 0 && DisasmLine.text[DisasmLine.length - 1] == '\r';
        if (is_fp == floating && !raw)
            out.emplace_back(code.begin() + long(offset), code.begin() + long(offset + length));
        offset += length;
    }
    return out;
}

double run_seconds(const std::string& command)
{
    auto start = Clock::now();
    int status = std::system(command.c_str());
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return status == 0 ? seconds : -1;
}

std::string own_directory()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = 0;
    return std::filesystem::path(path).parent_path();
}

}  // namespace

int main()
{
    std::string dis68 = own_directory() + "/../dis68";
    char pattern[] = "/tmp/bench-dis68-fpu-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string scratch = pattern;
    std::vector<uint8_t> libc = text_section("/usr/m68k-linux-gnu/lib/libc.so.6", scratch);
    std::vector<uint8_t> libm = text_section("/usr/m68k-linux-gnu/lib/libm.so.6", scratch);
    if (libc.empty() || libm.empty()) {
        std::fprintf(stderr, "needs binutils-m68k-linux-gnu and libc6-m68k-cross\n");
        return 1;
    }
    auto integer = instructions(libc, false);
    auto floating = instructions(libm, true);
    std::vector<uint8_t> mix;
    size_t count = 0;
    for (size_t i = 0, f = 0; mix.size() < (1u << 20); ++count) {
        const auto& insn = count % 3 == 2 ? floating[f++ % floating.size()] : integer[i++ % integer.size()];
        mix.insert(mix.end(), insn.begin(), insn.end());
    }
    std::string file = scratch + "/mix.bin";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(mix.data()), long(mix.size()));

    double ours = run_seconds(dis68 + " " + file + " > /dev/null");
    double theirs = run_seconds("m68k-linux-gnu-objdump -D -z -b binary -m m68k:68020 --insn-width=32 " + file +
                                " > /dev/null");
    std::printf("code: %zu bytes, %zu instructions, cut from %zu floating-point instructions of libm and %zu integer ones of libc\n",
                mix.size(), count, floating.size(), integer.size());
    if (ours > 0)
        std::printf("dis68:   %8.3f s  %10.0f instructions/s\n", ours, double(count) / ours);
    else
        std::printf("dis68:   failed (%s)\n", dis68.c_str());
    if (theirs > 0)
        std::printf("objdump: %8.3f s  %10.0f instructions/s\n", theirs, double(count) / theirs);
    if (ours > 0 && theirs > 0)
        std::printf("ratio:   %.1f times objdump's rate\n", theirs / ours);

    // The formatter alone, over random extended, double and single encodings.
    std::mt19937_64 random(1);
    std::vector<uint8_t> bytes(12 * 100000);
    for (auto& b : bytes)
        b = uint8_t(random());
    char text[REAL_TEXT_CAPACITY];
    const RealFormat formats[] = {RealFormat::Single, RealFormat::Double, RealFormat::Extended};
    const char* names[] = {"single", "double", "extended"};
    for (int k = 0; k < 3; ++k) {
        auto start = Clock::now();
        size_t total = 0;
        for (size_t i = 0; i + 12 <= bytes.size(); i += 12)
            total += real_text(formats[k], bytes.data() + i, text);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("real_text %-8s %10.0f texts/s (%zu characters)\n", names[k], 100000 / seconds, total);
    }
    std::filesystem::remove_all(scratch);
    return 0;
}
