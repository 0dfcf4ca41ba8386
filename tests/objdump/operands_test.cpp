// Operand-level check against GNU objdump: wherever both take the same
// words as the same instruction (length and mnemonic), the operands must
// name the same registers, modes and values once objdump's MIT syntax is put
// into this system's conventions. Each set of slots is one objdump run.
// Every class of difference that is by design is a row below with its
// reason; any other difference fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "operand_syntax.h"
#include "tests/disasm/disasm_helpers.h"
#include "tests/fpu/binutils_listing.h"

namespace {

constexpr size_t SLOT_WORDS = 12;

struct Slot {
    uint16_t words[SLOT_WORDS];
};

// One compared instruction.
struct Pair {
    const Slot* slot = nullptr;
    uint32_t address = 0;
    int length = 0;
    std::string mnemonic;  // ours: lower case without dots; empty when raw
    std::string text;
    std::string our_operands;
    const BinutilsInstruction* theirs = nullptr;
    uint16_t w() const { return slot->words[0]; }
    uint16_t e1() const { return slot->words[1]; }
};

Pair ours(const Slot& s, uint32_t address)
{
    Pair p;
    p.slot = &s;
    p.address = address;
    uint32_t next;
    p.text = dis(address, std::vector<uint16_t>(s.words, s.words + SLOT_WORDS), &next);
    p.length = int(next - address);
    if (p.text.back() == '\r')
        return p;
    // Mnemonic and operands of the first line; an operand continued on the
    // next line (MOVE of nine words and more) follows after its 6 spaces.
    size_t end = p.text.find('\n');
    std::string first = p.text.substr(31, end - 31);
    size_t space = first.find(' ');
    for (char c : first.substr(0, space))
        if (c != '.')
            p.mnemonic += char(std::tolower(static_cast<unsigned char>(c)));
    p.our_operands = space == std::string::npos ? "" : first.substr(space + 1);
    for (size_t at = end; at + 1 < p.text.size();) {
        size_t next_end = p.text.find('\n', at + 1);
        std::string l = p.text.substr(at + 1, next_end - at - 1);
        if (l.size() > 31)
            for (char c : l.substr(31))
                if (c != ' ')
                    p.our_operands += c;
        at = next_end;
    }
    return p;
}

bool starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The same instruction under objdump's spelling: sizes it leaves off where
// there is one (moveq, exg, lea, ...) or adds to branches (bras), and the
// condition aliases hs, lo and ra.
bool same_mnemonic(std::string a, std::string b)
{
    for (auto* s : {&a, &b})
        for (auto [from, to] : {std::pair{"hs", "cc"}, std::pair{"lo", "cs"}, std::pair{"ra", "t"}})
            if (size_t p = s->find(from); p != std::string::npos && p <= 3 && s->size() <= p + 3)
                s->replace(p, 2, to);
    if (a == b)
        return true;
    if (a.size() == b.size() + 1 && starts(a, b.c_str()) && std::strchr("bwlsxdp", a.back()))
        return true;
    return b.size() == a.size() + 1 && starts(b, a.c_str()) && std::strchr("swl", b.back()) && a[0] == 'b';
}

// ---------------------------------------------------------------------------
// Known differences of operands: every class by design, with its reason.

struct KnownDifference {
    const char* reason;
    std::function<bool(const Pair&)> applies;
};

const KnownDifference KnownDifferences[] = {
    {"FMOVECR: the constant is named here (pai, log10(2), ****), objdump gives its ROM offset",
     [](const Pair& p) { return p.mnemonic == "fmovecrx"; }},
    {"BKPT: objdump writes the vector without #",
     [](const Pair& p) { return p.mnemonic == "bkpt"; }},
    {"packed-decimal immediates: objdump writes #0e0 whatever the digits",
     [](const Pair& p) { return starts(p.mnemonic, "f") && p.mnemonic.back() == 'p' && (p.w() & 0x3F) == 0x3C; }},
    {"bit-field width 0: written as the 32 it stands for here, as 0 by objdump",
     [](const Pair& p) { return starts(p.mnemonic, "bf") && (p.e1() & 0x003F) == 0; }},
    {"MOVEM and FMOVEM.X with an empty register mask: an empty list here (FP for FMOVEM.X), the "
     "mask #0 in objdump",
     [](const Pair& p) {
         return (starts(p.mnemonic, "movem") && p.e1() == 0) ||
                (p.mnemonic == "fmovemx" && (p.e1() & 0x08FF) == 0);
     }},
    {"FPU register-to-register operation with source = destination: one register here, both in objdump",
     [](const Pair& p) {
         return (p.w() & 0xFFC0) == 0xF200 && (p.e1() & 0xE000) == 0 &&
                ((p.e1() >> 10) & 7) == ((p.e1() >> 7) & 7) && (p.e1() & 0x78) != 0x30;
     }},
};

const char* known_difference(const Pair& p)
{
    for (const KnownDifference& k : KnownDifferences)
        if (k.applies(p))
            return k.reason;
    return nullptr;
}

// ---------------------------------------------------------------------------

struct Tally {
    int compared = 0;
    int skipped = 0;  // length or mnemonic differs: the mnemonic-level differentials classify those
    std::map<std::string, int> classes;
    std::map<std::string, int> unexpected;
    std::map<std::string, std::string> sample;
};

void compare_operands(const Pair& p, Tally& tally)
{
    const BinutilsInstruction& t = *p.theirs;
    ++tally.compared;
    Operands a = our_operands(p.our_operands), b = their_operands(t.operands);
    if (same_operands(a, b, t.address))
        return;
    if (const char* reason = known_difference(p)) {
        ++tally.classes[reason];
        return;
    }
    std::string key = p.mnemonic;
    if (++tally.unexpected[key] == 1)
        tally.sample[key] = p.text + " | " + t.mnemonic + " " + t.operands + "\n   ours:   " + operands_text(a) +
                            "\n   theirs: " + operands_text(b);
}

void report(const Tally& tally);

bool agree_in_length_and_mnemonic(const Pair& p)
{
    return !p.mnemonic.empty() && p.theirs->mnemonic != ".short" && p.length == p.theirs->length &&
           same_mnemonic(p.mnemonic, p.theirs->mnemonic);
}

// A full-format index extension word with a reserved encoding.
bool reserved_full_format(uint16_t x)
{
    unsigned iis = x & 7;
    return (x & 0x0100) && ((x & 0x0008) || ((x >> 4) & 3) == 0 || iis == 4 || ((x & 0x0040) && iis >= 5));
}

// Slots whose length or mnemonic differs are left to the mnemonic-level
// comparisons, except in the sets of every index word, where the one class
// is a reserved extension word (the one varied, or MOVE's destination word
// behind it): raw here, decoded by objdump, which ignores the reserved bits.
enum class Mismatches { Elsewhere, OnlyReservedIndexWords };

void compare_slots(const std::vector<Slot>& slots, Mismatches mismatches = Mismatches::Elsewhere)
{
    std::vector<uint8_t> data = big_endian_bytes(reinterpret_cast<const uint16_t*>(slots.data()), slots.size() * SLOT_WORDS);
    std::vector<BinutilsInstruction> theirs;
    std::string error;
    ASSERT_TRUE(binutils_first_instructions(data, 2 * SLOT_WORDS, theirs, error)) << error;
    Tally tally;
    for (size_t i = 0; i < slots.size(); ++i) {
        const BinutilsInstruction& t = theirs[i];
        Pair p = ours(slots[i], t.address);
        p.theirs = &t;
        if (!agree_in_length_and_mnemonic(p)) {
            ++tally.skipped;
            if (mismatches == Mismatches::OnlyReservedIndexWords &&
                !(p.mnemonic.empty() && std::any_of(p.slot->words + 1, p.slot->words + SLOT_WORDS,
                                                    reserved_full_format)) &&
                ++tally.unexpected["length"] == 1)
                tally.sample["length"] = p.text + " | " + t.mnemonic + " " + t.operands;
            continue;
        }
        compare_operands(p, tally);
    }
    report(tally);
}

void report(const Tally& tally)
{
    std::printf("  %d instructions compared, %d left to the mnemonic-level comparison\n", tally.compared,
                tally.skipped);
    for (auto& [reason, count] : tally.classes)
        std::printf("  %7d  %s\n", count, reason.c_str());
    for (auto& [key, count] : tally.unexpected)
        ADD_FAILURE() << key << " x" << count << ": " << tally.sample.at(key);
    EXPECT_GT(tally.compared, 2000);
}

Slot slot(std::initializer_list<uint16_t> head, const uint16_t* tail, size_t tail_words)
{
    Slot s{};
    size_t i = 0;
    for (uint16_t w : head)
        s.words[i++] = w;
    for (size_t k = 0; k < tail_words && i < SLOT_WORDS; ++k)
        s.words[i++] = tail[k];
    return s;
}

// Every operation word followed by one set of extension words.
std::vector<Slot> every_word(const std::vector<uint16_t>& tail)
{
    std::vector<Slot> out;
    for (uint32_t w = 0; w < 0x10000; ++w)
        out.push_back(slot({uint16_t(w)}, tail.data(), tail.size()));
    return out;
}

// Every word as the second word after `first`.
std::vector<Slot> every_second_word(uint16_t first, const std::vector<uint16_t>& tail)
{
    std::vector<Slot> out;
    for (uint32_t e = 0; e < 0x10000; ++e)
        out.push_back(slot({first, uint16_t(e)}, tail.data(), tail.size()));
    return out;
}

const std::vector<uint16_t> Zeros(11, 0);
const std::vector<uint16_t> Mixed = {0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x0F0F, 0x3C3C,
                                     0x1111, 0x2222, 0x3333, 0x4444, 0x5555};
const std::vector<uint16_t> FullFormat = {0x0133, 0x0172, 0x0126, 0x1111, 0x2222, 0x3333,
                                          0x4444, 0x5555, 0x6666, 0x7777, 0x8888};
const std::vector<uint16_t> Control = {0x0801, 0x0000, 0x0801, 0x0010, 0x0001, 0x8000,
                                       0x0000, 0x0000, 0x0000, 0x0000, 0x0000};
const std::vector<uint16_t> Displacements = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666,
                                             0x7777, 0x8888, 0x9999, 0xAAAA};
// An extended 1.0 after the command word serves every immediate size.
const std::vector<uint16_t> ExtendedOne = {0x3FFF, 0, 0x8000, 0, 0, 0, 0, 0, 0, 0};

TEST(ObjdumpOperands, EveryWordWithZeros) { compare_slots(every_word(Zeros)); }
TEST(ObjdumpOperands, EveryWordWithMixedWords) { compare_slots(every_word(Mixed)); }
TEST(ObjdumpOperands, EveryWordWithFullFormatIndex) { compare_slots(every_word(FullFormat)); }
TEST(ObjdumpOperands, EveryWordWithControlWords) { compare_slots(every_word(Control)); }

// Every index extension word: after an address register, after the PC, and
// as MOVE's source with an indexed destination behind it.
TEST(ObjdumpOperands, EveryIndexWordAfterAnAddressRegister)
{
    compare_slots(every_second_word(0x4A73, Displacements), Mismatches::OnlyReservedIndexWords);  // TST.W (...,A3)
}
TEST(ObjdumpOperands, EveryIndexWordAfterThePc)
{
    compare_slots(every_second_word(0x4A7B, Displacements), Mismatches::OnlyReservedIndexWords);  // TST.W (...,PC)
}
TEST(ObjdumpOperands, EveryIndexWordAsMoveSource)
{
    compare_slots(every_second_word(0x2DB3, Displacements), Mismatches::OnlyReservedIndexWords);  // MOVE.L (...,A3),(...,A6)
}

// Every FPU command word with a register, an address-register and an
// immediate source.
TEST(ObjdumpOperands, EveryCommandWordWithRegisterSource) { compare_slots(every_second_word(0xF200, ExtendedOne)); }
TEST(ObjdumpOperands, EveryCommandWordWithMemorySource) { compare_slots(every_second_word(0xF228, ExtendedOne)); }
TEST(ObjdumpOperands, EveryCommandWordWithImmediateSource) { compare_slots(every_second_word(0xF23C, ExtendedOne)); }

// Real 68020 and 68881 code: the text sections of the m68k C and maths
// libraries, each decoded as one stream by both; compared wherever both stand
// at the same address.
TEST(ObjdumpOperands, RealCode)
{
    Tally tally;
    for (const char* library : {"/usr/m68k-linux-gnu/lib/libc.so.6", "/usr/m68k-linux-gnu/lib/libm.so.6"}) {
        std::vector<uint8_t> bytes;
        std::vector<BinutilsInstruction> theirs;
        std::string error;
        ASSERT_TRUE(binutils_library_text(library, bytes, theirs, error)) << error;
        Slot s{};
        Pair p;
        auto length_at = [&](uint32_t offset) {
            std::vector<uint16_t> words = words_at(bytes, offset, SLOT_WORDS);
            std::copy(words.begin(), words.end(), s.words);
            p = ours(s, offset);
            return p.length;
        };
        walk_common_starts(bytes.size(), theirs, length_at, [&](const BinutilsInstruction& t) {
            p.theirs = &t;
            if (agree_in_length_and_mnemonic(p))
                compare_operands(p, tally);
            else
                ++tally.skipped;
        });
    }
    report(tally);
}

}  // namespace
