// Independent check against GNU binutils' m68k disassembler: instruction
// length and mnemonic, over every operation word with fixed extension words
// and over real 68020 code. Every class of difference that is by design is
// listed below with its reason; any other difference fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "disasm_helpers.h"

namespace {

// ---------------------------------------------------------------------------
// Tools

std::string find_tool(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    dirs += ":/usr/bin:/usr/local/bin";
    std::stringstream ss(dirs);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        std::string candidate = dir + "/" + name;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

struct TempDir {
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/dis68-binutils-XXXXXX";
        if (mkdtemp(tmpl))
            path = tmpl;
    }
    ~TempDir()
    {
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
};

bool run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

bool write_file(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

// One instruction as binutils shows it.
struct Theirs {
    uint32_t address;
    int length;            // bytes in the raw column
    std::string mnemonic;  // ".short" for a word it does not decode
    std::string operands;
};

// Parses "   addr:\tHEX WORDS\tmnemonic operands" lines; a line "<name>:" starts
// a new slot, whose number is given to each instruction after it.
std::vector<Theirs> parse_objdump(const std::string& file, std::vector<int>* slot_of = nullptr)
{
    std::vector<Theirs> out;
    std::ifstream in(file);
    std::string l;
    int slot = -1;
    while (std::getline(in, l)) {
        if (l.size() > 2 && l.back() == ':' && l.find(" <") != std::string::npos) {
            ++slot;
            continue;
        }
        size_t tab1 = l.find('\t');
        if (tab1 == std::string::npos || tab1 == 0 || l[tab1 - 1] != ':')
            continue;
        size_t tab2 = l.find('\t', tab1 + 1);
        if (tab2 == std::string::npos)
            continue;
        Theirs t;
        t.address = uint32_t(std::stoul(l.substr(0, tab1 - 1), nullptr, 16));
        std::string hex = l.substr(tab1 + 1, tab2 - tab1 - 1);
        int digits = 0;
        for (char c : hex)
            digits += std::isxdigit(uint8_t(c)) ? 1 : 0;
        t.length = digits / 2;
        std::string text = l.substr(tab2 + 1);
        size_t sp = text.find(' ');
        t.mnemonic = text.substr(0, sp);
        t.operands = sp == std::string::npos ? "" : text.substr(sp + 1);
        if (t.length == 0)
            continue;
        out.push_back(t);
        if (slot_of)
            slot_of->push_back(slot);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Our side

struct Ours {
    int length;
    std::string mnemonic;  // lower case without dots; empty for a raw word
    std::string text;
};

Ours ours_at(uint32_t address)
{
    uint32_t next;
    std::string text = disassemble_text(address, &next);
    Ours o;
    o.length = int(next - address);
    o.text = text;
    if (text.size() > 31 && text.back() != '\r') {
        size_t end = text.find_first_of(" \n", 31);
        for (char c : text.substr(31, end - 31))
            if (c != '.')
                o.mnemonic += char(std::tolower(uint8_t(c)));
    }
    return o;
}

// ---------------------------------------------------------------------------
// Known differences

bool size_free_alias(const std::string& ours, const std::string& theirs)
{
    // This system always shows the operation size; binutils leaves it off
    // where the instruction has one size (moveq.l, exg.l, lea.l, tas.b, ...),
    // and adds s/w/l to the relative branches, whose size it reads from the
    // displacement.
    if (ours.size() == theirs.size() + 1 && ours.compare(0, theirs.size(), theirs) == 0 &&
        std::strchr("bwl", ours.back()))
        return true;
    if (theirs.size() == ours.size() + 1 && theirs.compare(0, ours.size(), ours) == 0 &&
        std::strchr("swl", theirs.back()) && ours[0] == 'b')
        return true;
    return false;
}

// ---------------------------------------------------------------------------
// Known differences: every class that is by design, with its reason. Anything
// else is a failure.

enum Difference {
    NONE,
    UNDEFINED_MODE,
    CHK_NO_SIZE,
    MOVEA_BYTE,
    MOVE_TO_NON_ALTERABLE,
    MODE_NOT_ALLOWED,
    DIVIDE_SAME_REGISTERS,
    OTHER_COPROCESSOR,
    HIGH_BYTE_SET,
    SWITCH_PSEUDO_OP,
    MOVEC_UNKNOWN,
    BITFIELD_RESERVED,
    RESERVED_EXTENSION,
    UNEXPLAINED,
};

struct KnownDifference {
    const char* name;
    const char* reason;
};

const KnownDifference Differences[] = {
    {"none", ""},
    {"undefined mode", "mode 7 register 5-7 is formatted as an empty operand (families reject no "
                       "mode); binutils leaves the word raw"},
    {"CHK without size", "CHK with operation mode 5 is formatted as CHK. by its table; no such "
                         "instruction, binutils leaves it raw"},
    {"MOVEA.B", "MOVEA with size field 1 is formatted as MOVEA.B by its table; MOVEA has no byte "
                "size, binutils leaves it raw"},
    {"MOVE to a non-alterable destination", "MOVE rejects only destination mode 1; PC-relative, "
                                            "immediate and undefined destinations are formatted"},
    {"addressing mode not allowed", "the families reject no addressing mode beyond their "
                                    "patterns, so an operand the MC68020 does not allow for the "
                                    "instruction is formatted; binutils leaves the word raw"},
    {"DIVx.L with Dr = Dq", "the 32-bit quotient form is written DIVU.L ea,Dq; binutils writes "
                            "divull ea,Dq,Dq"},
    {"other coprocessor", "F-line words of coprocessors other than the 68881 (68851 PMMU and the "
                          "like) are shown raw; binutils decodes them"},
    {"high byte set", "static bit operations, CALLM and ORI/ANDI/EORI to CCR need a zero high "
                      "byte in their extension word and are shown raw otherwise; binutils "
                      "ignores the byte"},
    {"SWBEG", "0x4AFD-0x4AFF are binutils' switch-table pseudo-op, not MC68020 instructions"},
    {"MOVEC without a register", "a control register code the 68020 lacks names nothing: raw "
                                 "here, binutils prints the code"},
    {"bit-field register with reserved bits", "with Do (Dw) set bits 10-9 (4-3) must be clear: "
                                              "raw here, binutils ignores them"},
    {"reserved full-format extension word", "bit 3 set, base size 0 or a reserved I/IS "
                                            "selection: raw here, binutils ignores the bits"},
    {"unexplained", "mnemonic or length differs"},
};

// Addressing-mode categories of the MC68020 for the effective address in bits
// 5-0 of w.
constexpr unsigned DN = 1, AN = 2, IND = 4, POSTINC = 8, PREDEC = 16, D16 = 32, INDEX = 64,
                   ABS = 128, PCREL = 256, IMM = 512;
constexpr unsigned ALL = DN | AN | IND | POSTINC | PREDEC | D16 | INDEX | ABS | PCREL | IMM;
constexpr unsigned DATA = ALL & ~AN;
constexpr unsigned ALTERABLE = DN | AN | IND | POSTINC | PREDEC | D16 | INDEX | ABS;
constexpr unsigned DATA_ALTERABLE = ALTERABLE & ~AN;
constexpr unsigned MEMORY_ALTERABLE = DATA_ALTERABLE & ~DN;
constexpr unsigned CONTROL = IND | D16 | INDEX | ABS | PCREL;
constexpr unsigned CONTROL_ALTERABLE = IND | D16 | INDEX | ABS;

unsigned category_of(unsigned mode, unsigned reg)
{
    if (mode < 7)
        return 1u << mode;
    switch (reg) {
    case 0:
    case 1: return ABS;
    case 2:
    case 3: return PCREL;
    case 4: return IMM;
    default: return 0;  // undefined
    }
}

// The categories an instruction allows for its effective address, by our
// mnemonic (lower case, no dots) and the operation word.
unsigned allowed_for(const std::string& m, uint16_t w)
{
    auto is = [&](const char* prefix) { return m.rfind(prefix, 0) == 0; };
    bool byte = m.size() > 1 && m.back() == 'b';
    bool ea_is_destination = (w & 0x0100) != 0;
    if (is("movea")) return byte ? 0 : ALL;
    if (is("move") && !is("movem") && !is("movep") && !is("moves") && !is("moveq") &&
        !is("movec")) {
        if ((w & 0xF000) == 0x4000)  // SR and CCR moves
            return (w & 0x0400) ? DATA : DATA_ALTERABLE;  // to / from
        return byte ? ALL & ~AN : ALL;  // the source; the destination is checked apart
    }
    if (is("movem")) return (w & 0x0400) ? (CONTROL | POSTINC) : (CONTROL_ALTERABLE | PREDEC);
    if (is("moves") || is("cas") || is("asl") || is("asr") || is("lsl") || is("lsr") ||
        is("rol") || is("ror") || is("roxl") || is("roxr"))
        return MEMORY_ALTERABLE;
    if (is("lea") || is("pea") || is("jmp") || is("jsr") || is("callm") || is("cmp2") ||
        is("chk2"))
        return CONTROL;
    if (is("bftst") || is("bfext") || is("bfffo")) return DN | CONTROL;
    if (is("bf")) return DN | CONTROL_ALTERABLE;
    if (is("btst")) return (w & 0x0100) ? DATA : DATA & ~IMM;
    if (is("bchg") || is("bclr") || is("bset")) return DATA_ALTERABLE;
    if (is("chk") && m != "chk") return (m == "chkl" || m == "chkw") ? DATA : 0;
    if (m == "chk") return 0;  // size field 5: no such instruction
    if (is("mul") || is("div")) return DATA;
    if (is("adda") || is("suba") || is("cmpa")) return ALL;
    if (is("addq") || is("subq")) return byte ? DATA_ALTERABLE : ALTERABLE;
    // The immediate family rejects every destination the MC68020 does not
    // allow (An, immediate, PC-relative but for CMPI): no difference of this
    // class is tolerated there.
    if (is("cmpi") || is("ori") || is("andi") || is("eori") || is("addi") || is("subi")) return ALL;
    if (is("tst")) return byte ? ALL & ~AN : ALL;
    if (is("clr") || is("neg") || is("not") || is("nbcd") || is("tas") || is("s"))
        return DATA_ALTERABLE;
    if (is("eor")) return DATA_ALTERABLE;
    if (is("cmp")) return byte ? ALL & ~AN : ALL;
    if (is("add") || is("sub"))
        return ea_is_destination ? MEMORY_ALTERABLE : (byte ? ALL & ~AN : ALL);
    if (is("and") || is("or")) return ea_is_destination ? MEMORY_ALTERABLE : DATA;
    return ALL;
}

// Why an operand we format is not one the MC68020 has, or NONE.
Difference invalid_operand(uint16_t w, const std::string& m)
{
    unsigned mode = (w >> 3) & 7, reg = w & 7;
    unsigned got = category_of(mode, reg);
    if (got == 0)
        return UNDEFINED_MODE;
    if (m == "chk")
        return CHK_NO_SIZE;
    if (m == "moveab")
        return MOVEA_BYTE;
    bool move = (w & 0xC000) == 0 && ((w >> 12) & 3) != 0 && !(m.rfind("movea", 0) == 0);
    if (move) {
        unsigned dst = category_of((w >> 6) & 7, (w >> 9) & 7);
        if ((dst & DATA_ALTERABLE) == 0)
            return MOVE_TO_NON_ALTERABLE;
    }
    if ((allowed_for(m, w) & got) == 0)
        return MODE_NOT_ALLOWED;
    return NONE;
}

// A full-format index extension word with a reserved encoding.
bool reserved_full_format(uint16_t x)
{
    unsigned iis = x & 7;
    return (x & 0x0100) && ((x & 0x0008) || ((x >> 4) & 3) == 0 || iis == 4 ||
                            ((x & 0x0040) && iis >= 5));
}

// Whether one of the words after an indexed operand could be such a word:
// the index word of an instruction stands after its own extension words.
bool reserved_extension_after(uint16_t w, const uint16_t* words)
{
    unsigned mode = (w >> 3) & 7, reg = w & 7;
    bool indexed = mode == 6 || (mode == 7 && reg == 3);
    bool move_indexed = (w & 0xC000) == 0 && ((w >> 6) & 7) == 6;
    if (!indexed && !move_indexed)
        return false;
    for (int k = 0; k < 5; ++k)
        if (reserved_full_format(words[k]))
            return true;
    return false;
}

// The class of a difference, NONE when there is none. `words_after` are the
// five words after the operation word.
Difference classify(uint16_t w, uint16_t e1, const Ours& o, const Theirs& t, const uint16_t* words_after)
{
    bool same_length = o.length == t.length;
    bool raw_ours = o.mnemonic.empty();
    bool raw_theirs = t.mnemonic == ".short";

    if (same_length && !raw_ours && !raw_theirs && size_free_alias(o.mnemonic, t.mnemonic))
        return NONE;
    // Condition names: this system names them without aliases.
    if (same_length && o.mnemonic.size() >= 2 && t.mnemonic.size() >= 2) {
        std::string a = o.mnemonic, b = t.mnemonic;
        for (auto* s : {&a, &b}) {
            for (auto [from, to] : {std::pair{"hs", "cc"}, std::pair{"lo", "cs"}, std::pair{"ra", "t"}})
                if (size_t p = s->find(from); p != std::string::npos && p <= 3)
                    s->replace(p, 2, to);
        }
        if (a == b || size_free_alias(a, b))
            return NONE;
    }
    if (raw_ours && raw_theirs)
        return NONE;
    // DIVU.L/DIVS.L with the remainder register equal to the quotient
    // register is the 32-bit form; binutils writes it with both registers.
    if (same_length && (w & 0xFFC0) == 0x4C40 && (o.mnemonic == "divul" || o.mnemonic == "divsl") &&
        t.mnemonic == o.mnemonic + "l")
        return DIVIDE_SAME_REGISTERS;
    if (raw_theirs && !raw_ours) {
        // The families reject no addressing mode beyond their patterns, so an
        // operand the MC68020 does not allow is formatted; binutils leaves the
        // word raw.
        Difference why = invalid_operand(w, o.mnemonic);
        return why != NONE ? why : UNEXPLAINED;
    }
    if (raw_ours && !raw_theirs) {
        if ((w & 0xF000) == 0xF000 && (w & 0xFE00) != 0xF200)
            return OTHER_COPROCESSOR;
        if (((w & 0xFFC0) == 0x0800 || (w & 0xFFC0) == 0x0840 || (w & 0xFFC0) == 0x0880 ||
             (w & 0xFFC0) == 0x08C0 || (w & 0xFFC0) == 0x06C0 || w == 0x003C || w == 0x023C ||
             w == 0x0A3C) &&
            (e1 & 0xFF00) != 0)
            return HIGH_BYTE_SET;
        if (w >= 0x4AFD && w <= 0x4AFF)
            return SWITCH_PSEUDO_OP;
        if ((w & 0xFFFE) == 0x4E7A)
            return MOVEC_UNKNOWN;
        if ((w & 0xF8C0) == 0xE8C0 && (((e1 & 0x0800) && (e1 & 0x0600)) || ((e1 & 0x0020) && (e1 & 0x0018))))
            return BITFIELD_RESERVED;
        if (reserved_extension_after(w, words_after))
            return RESERVED_EXTENSION;
        return UNEXPLAINED;
    }
    return UNEXPLAINED;
}


class BinutilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        objdump = find_tool("m68k-linux-gnu-objdump");
        as = find_tool("m68k-linux-gnu-as");
        objcopy = find_tool("m68k-linux-gnu-objcopy");
        if (objdump.empty() || as.empty() || objcopy.empty())
            FAIL() << "m68k-linux-gnu-objdump, -as and -objcopy are needed (Debian package "
                      "binutils-m68k-linux-gnu)";
        ASSERT_FALSE(dir.path.empty()) << "cannot make a temporary directory";
    }
    TempDir dir;
    std::string objdump, as, objcopy;
};

constexpr int SLOT = 24;
const uint16_t SlotExtensions[][11] = {
    {0},
    {0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x0F0F, 0x3C3C, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555},
    {0x0133, 0x0172, 0x0126, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x8888},
};

TEST_F(BinutilsTest, EveryOperationWord)
{
    const int sets = int(std::size(SlotExtensions));
    std::vector<uint8_t> data;
    data.reserve(size_t(sets) * 65536 * SLOT);
    for (int s = 0; s < sets; ++s)
        for (uint32_t w = 0; w < 0x10000; ++w) {
            data.push_back(uint8_t(w >> 8));
            data.push_back(uint8_t(w));
            for (uint16_t e : SlotExtensions[s]) {
                data.push_back(uint8_t(e >> 8));
                data.push_back(uint8_t(e));
            }
        }
    std::string bin = dir.path + "/slots.bin", src = dir.path + "/slots.s",
                obj = dir.path + "/slots.o", listing = dir.path + "/slots.txt";
    ASSERT_TRUE(write_file(bin, data));
    {
        std::ofstream s(src);
        for (size_t i = 0; i < data.size() / SLOT; ++i)
            s << "s" << i << ": .incbin \"" << bin << "\"," << i * SLOT << "," << SLOT << "\n";
    }
    ASSERT_TRUE(run(as + " -m68020 -o " + obj + " " + src));
    ASSERT_TRUE(run(objdump + " -d -z -m m68k:68020 --insn-width=32 " + obj + " > " + listing));
    std::vector<int> slot_of;
    std::vector<Theirs> theirs = parse_objdump(listing, &slot_of);

    std::map<Difference, int> classes;
    std::vector<std::string> failures;
    int last_slot = -1;
    for (size_t i = 0; i < theirs.size(); ++i) {
        int slot = slot_of[i];
        if (slot == last_slot || slot < 0)
            continue;  // only the first instruction of each slot
        last_slot = slot;
        std::vector<uint16_t> words;
        for (int k = 0; k < SLOT; k += 2)
            words.push_back(uint16_t(data[size_t(slot) * SLOT + size_t(k)] << 8 |
                                     data[size_t(slot) * SLOT + size_t(k) + 1]));
        // Coprocessor-1 words belong to the floating-point families and their
        // own comparison.
        if ((words[0] & 0xFE00) == 0xF200)
            continue;
        load_words(words);
        Ours o = ours_at(0);
        Difference cls = classify(words[0], words[1], o, theirs[i], &words[1]);
        if (cls == NONE)
            continue;
        ++classes[cls];
        if (std::getenv("DIS68_DUMP_CLASSES"))
            std::printf("%s\t%s\t%s %s\t%d\n", Differences[cls].name, o.text.substr(11).c_str(), theirs[i].mnemonic.c_str(), theirs[i].operands.c_str(), theirs[i].length);
        if (cls == UNEXPLAINED && failures.size() < 400)
            failures.push_back(o.text + " | " + theirs[i].mnemonic + " " + theirs[i].operands +
                               " (" + std::to_string(theirs[i].length) + ")");
    }
    EXPECT_EQ(last_slot + 1, sets * 65536) << "binutils listing incomplete";
    for (auto& [name, count] : classes)
        std::printf("  %-40s %7d  %s\n", Differences[name].name, count, Differences[name].reason);
    for (auto& f : failures)
        ADD_FAILURE() << f;
}

// Real 68020 code: the text section of the m68k C library, decoded from its
// start by both, compared wherever both stand at the same address.
TEST_F(BinutilsTest, RealCode)
{
    const std::string library = "/usr/m68k-linux-gnu/lib/libc.so.6";
    ASSERT_EQ(access(library.c_str(), R_OK), 0)
        << library << " is needed (Debian package libc6-m68k-cross)";
    std::string bin = dir.path + "/text.bin", listing = dir.path + "/text.txt";
    ASSERT_TRUE(run(objcopy + " -O binary --only-section=.text " + library + " " + bin));
    ASSERT_TRUE(run(objdump + " -D -z -b binary -m m68k:68020 --insn-width=32 " + bin + " > " +
                    listing));
    std::ifstream f(bin, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 100000u);
    std::vector<Theirs> theirs = parse_objdump(listing);
    ASSERT_GT(theirs.size(), 100000u);

    size_t window = SIZE_MAX;
    auto ours_at_offset = [&](uint32_t offset) {
        if (window == SIZE_MAX || offset < window || offset - window > CODE_WINDOW_SIZE - 64) {
            window = offset;
            std::memset(CodeWindow, 0, sizeof CodeWindow);
            size_t n = std::min<size_t>(CODE_WINDOW_SIZE, bytes.size() - offset);
            std::memcpy(CodeWindow, bytes.data() + offset, n);
        }
        code_offset = uint16_t(offset - window);
        return ours_at(offset);
    };

    std::map<Difference, int> classes;
    std::vector<std::string> failures;
    uint32_t ours_address = 0;
    Ours o = ours_at_offset(0);
    int compared = 0;
    for (const Theirs& t : theirs) {
        while (ours_address < t.address && ours_address < bytes.size()) {
            ours_address += uint32_t(o.length);
            if (ours_address < bytes.size())
                o = ours_at_offset(ours_address);
        }
        if (ours_address != t.address || ours_address >= bytes.size())
            continue;  // out of step; both meet again further on
        uint16_t w = code_word(0), e1 = code_word(2);
        if ((w & 0xFE00) == 0xF200)
            continue;  // the floating-point families have their own comparison
        ++compared;
        uint16_t after[5];
        for (unsigned k = 0; k < 5; ++k)
            after[k] = code_word(2 + 2 * k);
        Difference cls = classify(w, e1, o, t, after);
        if (cls == NONE)
            continue;
        ++classes[cls];
        if (cls == UNEXPLAINED && failures.size() < 40)
            failures.push_back(o.text + " | " + t.mnemonic + " " + t.operands + " (" +
                               std::to_string(t.length) + ")");
    }
    std::printf("  %d instructions compared\n", compared);
    for (auto& [name, count] : classes)
        std::printf("  %-40s %7d  %s\n", Differences[name].name, count, Differences[name].reason);
    EXPECT_GT(compared, 200000);
    for (auto& fail : failures)
        ADD_FAILURE() << fail;
}

}  // namespace
