#include "binutils_listing.h"

#include <stdlib.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>

namespace {

bool tool_exists(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A scratch directory removed with everything in it.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir()
    {
        char pattern[] = "/tmp/dbg68-fpu-binutils-XXXXXX";
        if (mkdtemp(pattern))
            path = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

// "   1c:\tf23c 4022 1234 5678   \tfaddl #305419896,%fp0" after a "<sN>:" label.
bool parse_instruction(const std::string& l, BinutilsInstruction& t)
{
    size_t tab1 = l.find('\t');
    if (tab1 == std::string::npos || tab1 == 0 || l[tab1 - 1] != ':')
        return false;
    size_t tab2 = l.find('\t', tab1 + 1);
    if (tab2 == std::string::npos)
        return false;
    int digits = 0;
    for (size_t i = tab1 + 1; i < tab2; ++i)
        digits += std::isxdigit(static_cast<unsigned char>(l[i])) ? 1 : 0;
    std::string text = l.substr(tab2 + 1);
    size_t space = text.find(' ');
    t.address = uint32_t(std::stoul(l.substr(0, tab1 - 1), nullptr, 16));
    t.length = digits / 2;
    t.mnemonic = text.substr(0, space);
    t.operands = space == std::string::npos ? "" : text.substr(space + 1);
    return t.length > 0;
}

bool write_bytes(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::ofstream b(name, std::ios::binary);
    b.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(b);
}

bool tools_present(std::initializer_list<const char*> tools, std::string& error)
{
    for (const char* tool : tools)
        if (!tool_exists(tool)) {
            error = std::string(tool) + " is needed (Debian package binutils-m68k-linux-gnu)";
            return false;
        }
    return true;
}

}  // namespace

bool binutils_first_instructions(const std::vector<uint8_t>& data, size_t slot_bytes,
                                 std::vector<BinutilsInstruction>& out, std::string& error)
{
    const std::string as = "m68k-linux-gnu-as", objdump = "m68k-linux-gnu-objdump";
    if (!tools_present({"m68k-linux-gnu-as", "m68k-linux-gnu-objdump"}, error))
        return false;
    ScratchDir dir;
    if (dir.path.empty()) {
        error = "cannot make a scratch directory";
        return false;
    }
    std::string bin = dir.path / "slots.bin", source = dir.path / "slots.s", object = dir.path / "slots.o",
                listing = dir.path / "slots.txt";
    {
        bool written = write_bytes(bin, data);
        // One label per slot: objdump starts decoding afresh at each.
        std::ofstream s(source);
        for (size_t i = 0; i < data.size() / slot_bytes; ++i)
            s << "s" << i << ": .incbin \"" << bin << "\"," << i * slot_bytes << "," << slot_bytes << "\n";
        if (!written || !s) {
            error = "cannot write the slot files";
            return false;
        }
    }
    if (std::system((as + " -m68020 -o " + object + " " + source).c_str()) != 0 ||
        std::system((objdump + " -d -z -m m68k:68020 --insn-width=32 " + object + " > " + listing).c_str()) != 0) {
        error = "binutils failed on the slot files";
        return false;
    }
    out.clear();
    std::ifstream in(listing);
    std::string l;
    bool first_of_slot = false;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == ':' && l.find(" <s") != std::string::npos) {
            first_of_slot = true;
            continue;
        }
        BinutilsInstruction t;
        if (first_of_slot && parse_instruction(l, t)) {
            out.push_back(t);
            first_of_slot = false;
        }
    }
    if (out.size() != data.size() / slot_bytes) {
        error = "binutils listing incomplete";
        return false;
    }
    return true;
}

bool binutils_text_section(const std::string& object_file, std::vector<uint8_t>& bytes, std::string& error)
{
    if (!tools_present({"m68k-linux-gnu-objcopy"}, error))
        return false;
    ScratchDir dir;
    std::string bin = dir.path / "text.bin";
    if (dir.path.empty() ||
        std::system(("m68k-linux-gnu-objcopy -O binary --only-section=.text " + object_file + " " + bin).c_str()) !=
            0) {
        error = "cannot extract the text section of " + object_file;
        return false;
    }
    std::ifstream f(bin, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

bool binutils_disassemble(const std::vector<uint8_t>& bytes, std::vector<BinutilsInstruction>& out,
                          std::string& error)
{
    if (!tools_present({"m68k-linux-gnu-objdump"}, error))
        return false;
    ScratchDir dir;
    std::string bin = dir.path / "code.bin", listing = dir.path / "code.txt";
    if (dir.path.empty() || !write_bytes(bin, bytes) ||
        std::system(("m68k-linux-gnu-objdump -D -z -b binary -m m68k:68020 --insn-width=32 " + bin + " > " +
                     listing)
                        .c_str()) != 0) {
        error = "binutils failed on the code";
        return false;
    }
    out.clear();
    std::ifstream in(listing);
    std::string l;
    BinutilsInstruction t;
    while (std::getline(in, l))
        if (parse_instruction(l, t))
            out.push_back(t);
    return true;
}

std::vector<uint16_t> words_at(const std::vector<uint8_t>& bytes, uint32_t offset, size_t count)
{
    std::vector<uint16_t> words(count, 0);
    for (size_t k = 0; k < 2 * count && offset + k < bytes.size(); ++k)
        words[k / 2] = uint16_t(words[k / 2] | bytes[offset + k] << (k % 2 ? 0 : 8));
    return words;
}

void walk_common_starts(size_t size, const std::vector<BinutilsInstruction>& theirs,
                        const std::function<int(uint32_t)>& length_at,
                        const std::function<void(const BinutilsInstruction&)>& visit)
{
    uint32_t at = 0;
    int length = length_at(0);
    for (const BinutilsInstruction& t : theirs) {
        while (at < t.address && at < size) {
            at += uint32_t(length);
            if (at < size)
                length = length_at(at);
        }
        if (at == t.address && at < size)
            visit(t);  // else out of step; both meet again further on
    }
}

bool binutils_library_text(const std::string& library, std::vector<uint8_t>& bytes,
                           std::vector<BinutilsInstruction>& out, std::string& error)
{
    if (!binutils_text_section(library, bytes, error) || !binutils_disassemble(bytes, out, error)) {
        error += " (" + library + ", Debian package libc6-m68k-cross)";
        return false;
    }
    return true;
}

std::vector<uint8_t> big_endian_bytes(const uint16_t* words, size_t count)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(2 * count);
    for (size_t i = 0; i < count; ++i) {
        bytes.push_back(uint8_t(words[i] >> 8));
        bytes.push_back(uint8_t(words[i]));
    }
    return bytes;
}
