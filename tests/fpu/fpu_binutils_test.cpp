// The MC68881 words against GNU binutils' m68k disassembler: instruction
// length, mnemonic and the floating-point registers named, over every
// command word of the main first words, over samples of every other F-line
// word and over the floating-point instructions of real code. Each class of difference that is
// by design is listed with its reason; any other difference fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>

#include "binutils_listing.h"
#include "fpu_harness.h"

namespace {

constexpr size_t SLOT_WORDS = 12;

struct Slot {
    uint16_t words[SLOT_WORDS];
};

// Our side of one slot: the length, and the mnemonic as binutils spells it
// (lower case, without dots); empty for a raw word.
struct Ours {
    int length;
    std::string mnemonic;
    std::string text;
};

Ours ours_of(const Slot& s)
{
    Ours o;
    uint32_t next;
    o.text = dis(0, std::vector<uint16_t>(s.words, s.words + SLOT_WORDS), &next);
    o.length = int(next);
    if (o.text.size() > 31 && o.text.back() != '\r') {
        size_t end = o.text.find_first_of(" \n", 31);
        for (char c : o.text.substr(31, end - 31))
            if (c != '.')
                o.mnemonic += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return o;
}

std::vector<Slot> slots()
{
    std::vector<Slot> out;
    std::mt19937 random(68881);
    auto add = [&out](uint16_t first, uint16_t command, std::initializer_list<uint16_t> tail) {
        Slot s{};
        s.words[0] = first;
        s.words[1] = command;
        size_t i = 2;
        for (uint16_t w : tail)
            s.words[i++] = w;
        out.push_back(s);
    };
    // An extended 1.0 after the command word serves every immediate size.
    const std::initializer_list<uint16_t> real = {0x3FFF, 0, 0x8000, 0, 0, 0, 0, 0, 0, 0};
    // A full-format index word with long base and outer displacements.
    const std::initializer_list<uint16_t> full = {0x0133, 0x1111, 0x2222, 0x3333, 0x4444, 0, 0, 0, 0, 0};
    for (uint16_t first : {0xF200, 0xF210, 0xF23C})
        for (uint32_t command = 0; command < 0x10000; ++command)
            add(first, uint16_t(command), real);
    for (uint16_t first = 0xF200; first < 0xF240; ++first)
        for (int n = 0; n < 2048; ++n)
            add(first, uint16_t(random()), (first & 0x3F) == 0x30 || (first & 0x3F) == 0x3B ? full : real);
    for (uint16_t first = 0xF240; first < 0xF280; ++first)
        for (uint16_t command = 0; command < 0x80; ++command)
            add(first, command, {0x0010, 0x1234, 0x5678, 0, 0, 0, 0, 0, 0, 0});
    for (uint16_t first = 0xF280; first < 0xF300; ++first)
        for (uint16_t command : {0x0000, 0x0010, 0xFFFF})
            add(first, command, {0xFFF8, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    for (uint16_t first = 0xF300; first < 0xF400; ++first)
        add(first, 0x1234, {0x5678, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    return out;
}

// The class of an accepted difference, nullptr for no difference, or
// UNEXPECTED.
const char* const UNEXPECTED = "unexpected";

bool same_mnemonic(const std::string& ours, const std::string& theirs)
{
    if (ours == theirs)
        return true;
    // This system always writes the size of FBcc (.W/.L) and FScc (.B), which
    // binutils leaves off.
    return ours.size() == theirs.size() + 1 && ours.compare(0, theirs.size(), theirs) == 0 &&
           std::strchr("bwl", ours.back()) && (ours.rfind("fb", 0) == 0 || ours.rfind("fs", 0) == 0);
}

// Addressing-mode categories of the first word's effective address.
struct Ea {
    unsigned mode, reg;
    bool data_register() const { return mode == 0; }
    bool address_register() const { return mode == 1; }
    bool immediate() const { return mode == 7 && reg == 4; }
    bool pc_relative() const { return mode == 7 && (reg == 2 || reg == 3); }
    bool defined() const { return mode < 7 || reg <= 4; }
    bool alterable_memory() const { return mode >= 2 && defined() && !pc_relative() && !immediate(); }
    bool control() const { return mode == 2 || mode == 5 || mode == 6 || (mode == 7 && reg <= 3); }
};

// Whether the MC68881 allows the instruction's effective address at all
// (binutils decodes only what it allows).
bool allowed_ea(uint16_t w, uint16_t command)
{
    Ea ea{(w >> 3) & 7u, w & 7u};
    if ((w & 0xFFC0) == 0xF300)  // FSAVE: control alterable or predecrement
        return ea.mode == 4 || (ea.control() && !ea.pc_relative());
    if ((w & 0xFFC0) == 0xF340)  // FRESTORE: control or postincrement
        return ea.mode == 3 || ea.control();
    if ((w & 0xFFC0) != 0xF200)
        return true;
    unsigned opclass = command >> 13, specifier = (command >> 10) & 7;
    bool integer_format = specifier == 0 || specifier == 1 || specifier == 4 || specifier == 6;
    switch (opclass) {
    case 2:  // from the effective address
        return ea.defined() && !ea.address_register() && (!ea.data_register() || integer_format);
    case 3:  // to the effective address
        return (ea.alterable_memory() || (ea.data_register() && integer_format));
    case 4:
    case 5: {  // control registers
        unsigned select = specifier;
        bool single = select == 1 || select == 2 || select == 4;
        if (ea.data_register())
            return single;
        if (ea.address_register())
            return select == 1;
        if (ea.immediate())
            return opclass == 4;
        return ea.defined() && (opclass == 4 || !ea.pc_relative());
    }
    case 6:
    case 7: {  // FMOVEM.X: predecrement lists only with -(An)
        bool predecrement_list = ((command >> 11) & 3) < 2;
        if (predecrement_list)
            return ea.mode == 4 && opclass == 7;
        if (opclass == 7)
            return ea.control() && !ea.pc_relative();
        return ea.control() || ea.mode == 3;
    }
    default:
        return true;
    }
}

// A full-format index extension word with a reserved encoding.
bool reserved_full_format(uint16_t x)
{
    unsigned iis = x & 7;
    return (x & 0x0100) && ((x & 0x0008) || ((x >> 4) & 3) == 0 || iis == 4 ||
                            ((x & 0x0040) && iis >= 5));
}

// The floating-point data and control registers an operand text names, as
// a bit set: data registers 0-7, then FPCR, FPSR, FPIAR. Ours writes a list
// as "FP" and one digit per register, binutils as %fpN and ranges %fpA-%fpB.
unsigned registers_named(const std::string& text, bool mit)
{
    unsigned set = 0;
    const std::string fp = mit ? "%fp" : "FP";
    for (size_t at = text.find(fp); at != std::string::npos; at = text.find(fp, at + 1)) {
        std::string rest = text.substr(at + fp.size());
        for (auto [name, bit] : {std::pair{"cr", 8}, std::pair{"sr", 9}, std::pair{"iar", 10}}) {
            std::string n = name;
            if (!mit)
                for (char& c : n)
                    c = char(std::toupper(static_cast<unsigned char>(c)));
            if (rest.compare(0, n.size(), n) == 0)
                set |= 1u << bit;
        }
        size_t k = 0;
        while (k < rest.size() && rest[k] >= '0' && rest[k] <= '7') {
            set |= 1u << (rest[k] - '0');
            ++k;
            if (mit)
                break;
        }
        if (mit && k == 1 && rest.compare(1, 4, "-%fp") == 0 && rest.size() > 5)
            for (int r = rest[0] - '0'; r <= rest[5] - '0'; ++r)
                set |= 1u << r;
    }
    return set;
}

const char* classify(const Slot& s, const Ours& o, const BinutilsInstruction& t)
{
    uint16_t w = s.words[0], command = s.words[1];
    bool raw_ours = o.mnemonic.empty(), raw_theirs = t.mnemonic == ".short";
    bool same_length = o.length == t.length;
    if (raw_ours && raw_theirs)
        return nullptr;
    if (!raw_ours && !raw_theirs && same_length && same_mnemonic(o.mnemonic, t.mnemonic)) {
        size_t space = o.text.find(' ', 31);
        std::string operands = space == std::string::npos ? "" : o.text.substr(space);
        return registers_named(operands, false) == registers_named(t.operands, true) ? nullptr : UNEXPECTED;
    }
    bool general = (w & 0xFFC0) == 0xF200;
    unsigned opclass = command >> 13;
    unsigned mode = (w >> 3) & 7;
    bool indexed = mode == 6 || (mode == 7 && (w & 7) == 3);
    if (raw_ours && !raw_theirs && indexed && reserved_full_format(s.words[2]))
        return "reserved full-format extension word (bit 3 set, base size 0 or a reserved I/IS "
               "selection): raw here, binutils ignores the bits";
    if (!raw_ours && raw_theirs && !allowed_ea(w, command))
        return "an addressing mode the 68881 does not allow: formatted by the family's rule here, raw in binutils";
    unsigned specifier = (command >> 10) & 7;
    if (general && !raw_ours && raw_theirs && opclass == 3 &&
        (specifier == 7 ? (command & 0x0F) != 0 : specifier != 3 && (command & 0x7F) != 0))
        return "FMOVE to memory with k-factor bits the format does not use set (all 7 for non-packed "
               "formats, 3-0 with a dynamic k-factor): not tested here, raw in binutils";
    if (general && !raw_ours && raw_theirs && opclass >= 6 && ((command >> 11) & 1) && (command & 0x8F) != 0)
        return "FMOVEM.X with a dynamic list and bits other than 6-4 of the low byte set: not tested "
               "here, raw in binutils";
    if (general && !raw_ours && raw_theirs && opclass == 6 && (w & 0x3E) == 0x3A)
        return "FMOVEM.X from a PC-relative address: a control mode the 68881 allows, raw in binutils";
    if (general && raw_ours && (opclass == 4 || opclass == 5) && specifier == 0 && (command & 0x3FF) == 0 &&
        t.mnemonic.rfind("fmovel", 0) == 0)
        return "control move with register select 0: raw here as no register is named, binutils "
               "prints an empty list";
    if (general && !raw_ours && !raw_theirs && (opclass == 4) && (w & 0x3F) == 0x3C && o.mnemonic == "fmoveml" &&
        t.mnemonic == "fmoveml" && t.length == 8)
        return "FMOVEM.L of several registers from an immediate: one long word each here, one in all in binutils";
    if ((w & 0xFFF8) == 0xF278 && !raw_ours && t.mnemonic.rfind("ftrap", 0) == 0 && t.length == 4 &&
        (o.length == 6 || o.length == 8))
        return "FTRAPcc.W and .L: binutils 2.40 counts 4 bytes";
    return UNEXPECTED;
}

TEST(FpuBinutils, FLineWordsAgreeButForTheListedClasses)
{
    std::vector<Slot> all = slots();
    std::vector<uint8_t> data = big_endian_bytes(reinterpret_cast<const uint16_t*>(all.data()), all.size() * SLOT_WORDS);
    std::vector<BinutilsInstruction> theirs;
    std::string error;
    ASSERT_TRUE(binutils_first_instructions(data, 2 * SLOT_WORDS, theirs, error)) << error;

    std::map<std::string, int> classes;
    std::map<std::string, int> unexpected;
    std::map<std::string, std::string> sample;
    for (size_t i = 0; i < all.size(); ++i) {
        Ours o = ours_of(all[i]);
        const char* cls = classify(all[i], o, theirs[i]);
        if (!cls)
            continue;
        if (cls != UNEXPECTED) {
            ++classes[cls];
            continue;
        }
        char key[160];
        std::snprintf(key, sizeof key, "%s/%d vs %s/%d", o.mnemonic.c_str(), o.length, theirs[i].mnemonic.c_str(),
                      theirs[i].length);
        if (++unexpected[key] == 1)
            sample[key] = o.text + " | " + theirs[i].mnemonic + " " + theirs[i].operands;
    }
    for (auto& [name, count] : classes)
        std::printf("  %-90s %d\n", name.c_str(), count);
    int shown = 0;
    for (auto& [key, count] : unexpected)
        if (shown++ < 400)
            ADD_FAILURE() << key << " x" << count << ": " << sample[key];
}

// Real 68020 + 68881 code: the text sections of the m68k C and maths
// libraries, decoded as one stream each; every floating-point instruction at
// which both disassemblers stand is compared.
TEST(FpuBinutils, RealCodeAgreesButForTheListedClasses)
{
    std::map<std::string, int> classes;
    int compared = 0;
    for (const char* library : {"/usr/m68k-linux-gnu/lib/libm.so.6", "/usr/m68k-linux-gnu/lib/libc.so.6"}) {
        std::vector<uint8_t> bytes;
        std::vector<BinutilsInstruction> theirs;
        std::string error;
        ASSERT_TRUE(binutils_library_text(library, bytes, theirs, error)) << error;
        Slot s{};
        Ours o;
        auto length_at = [&](uint32_t offset) {
            std::vector<uint16_t> words = words_at(bytes, offset, SLOT_WORDS);
            std::copy(words.begin(), words.end(), s.words);
            o = ours_of(s);
            return o.length;
        };
        walk_common_starts(bytes.size(), theirs, length_at, [&](const BinutilsInstruction& t) {
            if ((s.words[0] & 0xFE00) != 0xF200)
                return;
            ++compared;
            const char* cls = classify(s, o, t);
            if (!cls)
                return;
            if (cls == UNEXPECTED)
                ADD_FAILURE() << library << " +" << std::hex << t.address << ": " << o.text << " | " << t.mnemonic
                              << " " << t.operands << " (" << std::dec << t.length << ")";
            else
                ++classes[cls];
        });
    }
    std::printf("  %d floating-point instructions compared\n", compared);
    for (auto& [name, count] : classes)
        std::printf("  %-90s %d\n", name.c_str(), count);
    EXPECT_GT(compared, 1000);
}

}  // namespace
