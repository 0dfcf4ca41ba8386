// Disassembler core: the output buffer and its primitives, the code window,
// the per-instruction decode state and the recognizer chain.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---------------------------------------------------------------------------
// Output buffer and primitives

constexpr int DISASM_LINE_CAPACITY = 24576;
// The longest text of one instruction: its address, its rows of words and
// its text, the longest under 200 characters.
constexpr int DISASM_INSTRUCTION_TEXT_MAX = 256;
// Its room in the line: the primitives store whole words (up to 40 bytes
// for a row of words) and may write a few bytes past the text's end.
constexpr int DISASM_INSTRUCTION_ROOM = DISASM_INSTRUCTION_TEXT_MAX + 64;
// The last length at which `disassemble` appends straight to the line. The
// primitives below rely on it and test no bound themselves (put_text of a
// string excepted, which also serves on its own); a line longer than this
// takes the slow way, which cuts the instruction's text at the end.
constexpr unsigned DISASM_LAST_START = unsigned(DISASM_LINE_CAPACITY - 1 - DISASM_INSTRUCTION_ROOM);

// The text of disassembled instructions, NUL-terminated. The caller sets
// `length` to 0 before a call of `disassemble` for that instruction's text
// alone; the primitives only append, so a listing may gather many lines.
// The length comes first: a store into the text at any offset then cannot
// reach it, and the compiler keeps the length in a register from one inline
// primitive to the next instead of reading it back after each one's stores.
struct DisasmText {
    uint16_t length;
    char text[DISASM_LINE_CAPACITY];
};
extern DisasmText DisasmLine;

// Each primitive writes its text and the NUL after it with as few stores as
// it can, often one store of a whole word.
inline void put_char(char c)
{
    unsigned n = DisasmLine.length;
    const char with_nul[2] = {c, 0};
    __builtin_memcpy(DisasmLine.text + n, with_nul, 2);
    DisasmLine.length = uint16_t(n + 1);
}
// As much of the text as fits. Inline, so that a string constant is copied
// with its length known where it is written; other strings (names from
// tables, a few characters each) are copied character by character.
inline void put_text(const char* s)
{
    size_t n = DisasmLine.length;
    const size_t room = size_t(DISASM_LINE_CAPACITY - 1) - n;
    char* out = DisasmLine.text + n;
    // The copy of a constant keeps its constant length (a few stores; a
    // short one and its NUL in one store of 8 bytes), so the rare cut at the
    // end of the buffer goes the other way.
    if (__builtin_constant_p(__builtin_strlen(s)) && __builtin_strlen(s) + 8 <= room) {
        const size_t length = __builtin_strlen(s);
        if (length < 8) {
            char padded[8] = {};
            for (size_t i = 0; i < length; ++i)
                padded[i] = s[i];
            __builtin_memcpy(out, padded, 8);
        } else {
            __builtin_memcpy(out, s, length + 1);
        }
        DisasmLine.length = uint16_t(n + length);
        return;
    }
    const char* end = out + room;
    while (*s && out < end)
        *out++ = *s++;
    n = size_t(out - DisasmLine.text);
    DisasmLine.text[n] = 0;
    DisasmLine.length = uint16_t(n);
}
// A name from a table (a mnemonic, a prefix of the text), up to 15
// characters, with its length: written with one fixed-size copy, not a loop
// whose length varies from name to name.
struct Name {
    char text[16];
    uint8_t length;
    // Only in the compiler: a longer name does not compile.
    consteval Name(const char* s) : text(), length(0)
    {
        for (; s[length]; ++length) {
            if (length == 15)
                throw "a name of more than 15 characters";
            text[length] = s[length];
        }
    }
};
// The name's zeros after its text bring the NUL along.
inline void put_text(const Name& name)
{
    unsigned at = DisasmLine.length;
    __builtin_memcpy(DisasmLine.text + at, name.text, 16);
    DisasmLine.length = uint16_t(at + name.length);
}
// The byte / big-endian word at instruction byte offset k (byte
// CodeWindow[code_offset + k]), as exactly 2 / 4 upper-case hex digits.
void put_hex8(unsigned k);
void put_hex16(unsigned k);
// Upper-case hex without leading zeros ("0" for zero), no "$".
inline constexpr char UpperHexDigit[] = "0123456789ABCDEF";
// The 8 hex digits of x, all converted at once: byte i of the result,
// counted from the least significant, is the digit of nibble i.
inline uint64_t hex_digit_bytes(uint32_t x)
{
    uint64_t v = x;
    v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
    v = (v | (v << 8)) & 0x00FF00FF00FF00FFull;
    v = (v | (v << 4)) & 0x0F0F0F0F0F0F0F0Full;
    // Digits above 9 skip the 7 characters between '9' and 'A'.
    uint64_t letters = ((v + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;
    return v + 0x3030303030303030ull + letters * 7;
}
#if defined(__SSE2__)
// The 16 hex digits of the low 8 bytes of `bytes`, in their order, computed
// side by side: a nibble above 9 skips the 7 characters between '9' and 'A'.
inline __m128i hex_digits_of_8(__m128i bytes)
{
    // Each byte's high nibble beside the byte itself, then one mask for both.
    const __m128i pairs = _mm_unpacklo_epi8(_mm_srli_epi16(bytes, 4), bytes);
    const __m128i nibbles = _mm_and_si128(pairs, _mm_set1_epi8(0x0F));
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8(7));
    return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
}
#endif
// Without a loop over the digits: a loop whose length varies from number to
// number is a branch the processor cannot foresee.
inline void put_hex(uint32_t value)
{
    unsigned at = DisasmLine.length;
    unsigned count = (35 - unsigned(__builtin_clz(value | 1))) / 4;
    // The count digits first in memory, then zeros up to 8 bytes.
#if defined(__SSE2__) && defined(__x86_64__)
    // The value's bytes as they lie in memory, high first; fewer steps than
    // the conversion in a general register.
    const __m128i bytes = _mm_cvtsi32_si128(int(__builtin_bswap32(value)));
    uint64_t digits = uint64_t(_mm_cvtsi128_si64(hex_digits_of_8(bytes))) >> (8 * (8 - count));
#else
    uint64_t digits = hex_digit_bytes(value);
    if constexpr (std::endian::native == std::endian::little)
        digits = __builtin_bswap64(digits) >> (8 * (8 - count));
    else
        digits <<= 8 * (8 - count);
#endif
    // Fewer than 8 digits end in the zeros stored with them; 8 need this NUL.
    __builtin_memcpy(DisasmLine.text + at, &digits, 8);
    DisasmLine.text[at + 8] = 0;
    DisasmLine.length = uint16_t(at + count);
}
// A register name: the letter, then its number 0-7.
inline void put_register(char letter, unsigned n)
{
    unsigned at = DisasmLine.length;
    const char name[4] = {letter, char('0' + (n & 7)), 0, 0};
    __builtin_memcpy(DisasmLine.text + at, name, 4);
    DisasmLine.length = uint16_t(at + 2);
}
// Decimal without sign or leading zeros; defined for 0..9999. Most are
// register numbers, a single digit.
void put_dec_digits(int16_t value);
inline void put_dec(int16_t value)
{
    if (uint16_t(value) < 10)
        put_char(char('0' + value));
    else
        put_dec_digits(value);
}
// The two hex digits of every byte, so that a word is two lookups.
struct HexPairTable {
    char pair[256][2];
    constexpr HexPairTable() : pair()
    {
        for (int b = 0; b < 256; ++b) {
            pair[b][0] = UpperHexDigit[b >> 4];
            pair[b][1] = UpperHexDigit[b & 15];
        }
    }
};
inline constexpr HexPairTable HexPairs;
// The address column: the address right-aligned in 9 columns, then ": ".
// Instructions after one another mostly differ in the last two digits: from
// 0x100 on, those are the only ones that change while the digits above them
// stay, so the column of the last such address is kept, with its NUL and
// room to be copied as 16 bytes at once. Inline, as is the copy, so that the
// start of an instruction makes no call for it.
struct KeptAddressColumn {
    uint32_t high;  // address >> 8 of the kept column; UINT32_MAX: none yet
    char text[16];
};
extern KeptAddressColumn KeptColumn;
void put_address_column_anew(uint32_t address);
inline void put_address_column(uint32_t address)
{
    if (address >> 8 != KeptColumn.high) {
        put_address_column_anew(address);
        return;
    }
    const unsigned n = DisasmLine.length;
    char* out = DisasmLine.text + n;
    __builtin_memcpy(out, KeptColumn.text, 16);
    __builtin_memcpy(out + 7, HexPairs.pair[address & 0xFF], 2);
    DisasmLine.length = uint16_t(n + 11);
}
// ---------------------------------------------------------------------------
// Code window

constexpr int CODE_WINDOW_SIZE = 1000;

// Target bytes as they lie on the target, from the window's first address.
extern uint8_t CodeWindow[CODE_WINDOW_SIZE];
// Offset of the current instruction's first byte in CodeWindow.
extern uint16_t code_offset;
// Address after the instruction just handled.
extern uint32_t next_address;

// The only way instruction bytes are read: byte k of the current instruction
// (CodeWindow[code_offset + k]). A byte past the end of the window reads as 0.
inline uint8_t code_byte(unsigned k)
{
    unsigned i = unsigned(code_offset) + k;
    return i < unsigned(CODE_WINDOW_SIZE) ? CodeWindow[i] : 0;
}
// Big-endian word / long at instruction byte offset k, same bound.
inline uint16_t code_word(unsigned k)
{
    unsigned i = unsigned(code_offset) + k;
    if (i + 2 <= unsigned(CODE_WINDOW_SIZE)) [[likely]] {  // one test for both bytes
        uint16_t v;  // one load, not two and a shift
        __builtin_memcpy(&v, CodeWindow + i, 2);
        return std::endian::native == std::endian::little ? __builtin_bswap16(v) : v;
    }
    return uint16_t((code_byte(k) << 8) | code_byte(k + 1));
}
inline uint32_t code_long(unsigned k)
{
    unsigned i = unsigned(code_offset) + k;
    if (i + 4 <= unsigned(CODE_WINDOW_SIZE)) [[likely]] {
        uint32_t v;
        __builtin_memcpy(&v, CodeWindow + i, 4);
        return std::endian::native == std::endian::little ? __builtin_bswap32(v) : v;
    }
    return (uint32_t(code_word(k)) << 16) | code_word(k + 2);
}

// Words first_word .. first_word + words - 1 (words at most 4) of the
// instruction, each followed by a space, then 5 spaces for each word short
// of four: one row of the words field. Inline: most callers know the count.
// The words read byte by byte, through code_byte (which reads zeros past the
// window's end): near that end, and where SSE2 is not there.
void put_word_row_by_bytes(unsigned first_word, unsigned words);
inline void put_word_row(unsigned first_word, unsigned words)
{
#if defined(__SSE2__)
    const unsigned k = 2 * first_word;
    if (unsigned(code_offset) + k + 8 > unsigned(CODE_WINDOW_SIZE)) {
        put_word_row_by_bytes(first_word, words);
        return;
    }
    // All four words are written, then the missing ones blanked by one run
    // of 20 spaces from the first of them: no branch on the count. The
    // blanking may write up to 40 bytes. The length is kept here: read again
    // after the stores, it would wait for them.
    const unsigned n = DisasmLine.length;
    char* out = DisasmLine.text + n;
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(CodeWindow + code_offset + k));
    const __m128i digits = hex_digits_of_8(bytes);
    // Each cell is 8 bytes stored straight from the register: a word's 4
    // digits, its space and 3 zeros the next cell overwrites. The upper
    // halves go through a double, whose intrinsic wants it aligned.
    const __m128i space = _mm_set1_epi32(' ');
    const __m128i cells01 = _mm_unpacklo_epi32(digits, space);
    const __m128i cells23 = _mm_unpackhi_epi32(digits, space);
    double high[2];
    _mm_storeh_pd(&high[0], _mm_castsi128_pd(cells01));
    _mm_storeh_pd(&high[1], _mm_castsi128_pd(cells23));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), cells01);
    __builtin_memcpy(out + 5, &high[0], 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 10), cells23);
    __builtin_memcpy(out + 15, &high[1], 8);
    __builtin_memset(out + 5 * words, ' ', 20);
    out[20] = 0;
    DisasmLine.length = uint16_t(n + 20);
#else
    put_word_row_by_bytes(first_word, words);
#endif
}

// ---------------------------------------------------------------------------
// Decode state shared by the recognizers and the effective-address decoder

struct DecodeFields {
    int16_t op;        // bytes of operation words (2, or 4 with an FPU command word)
    int16_t imm;       // bytes of immediate data after the operation word
    int16_t bitf;      // bytes of a bit-field extension word
    int16_t div;       // bytes of a long multiply/divide extension word
    int16_t argc;      // bytes of another own extension word (MOVEM mask, CAS, ...)
    int16_t ea_mode, ea_reg;    // bits 5-3, 2-0 of the first word; 99 = unset
    int16_t ea2_mode, ea2_reg;  // MOVE's destination; 99 = none
    // The fields above are set at each instruction's start, in two stores.
    int16_t sexp, sopr;  // first operand: first extension, base+outer displacements
    int16_t dexp, dopr;  // the same for MOVE's destination
    int16_t size;      // total bytes of the instruction
    int16_t rows;      // rows of four words, a started row counting as one
    int16_t imm_size_code;      // length of an immediate source operand
};
extern DecodeFields DecodeState;

// ---------------------------------------------------------------------------
// Recognizers

// The one signature of every recognizer. On a match it appends the whole
// instruction to DisasmLine and sets next_address = address + length; on no
// match it sets next_address = address and touches nothing else.
// Recognizers are named match_<member>, e.g. match_ori, match_bchg_imm.
using InstructionMatcher = void (*)(uint32_t address);

// Set by a recognizer or the operand formatter when the bytes it took name
// nothing: an undefined addressing mode, a reserved extension word, a control
// register or predicate the processor lacks. `disassemble` then shows the
// word raw instead of a mnemonic without its operand.
extern bool NoOperandText;
inline void no_operand_text() { NoOperandText = true; }

// Condition names indexed by bits 11-8 of the operation word.
extern const char* const CondName[16];
// The name of condition cc (bits 11-8), written without a loop over its
// one or two letters.
inline void put_condition(unsigned cc)
{
    // With their NULs, one store of 4 bytes.
    static constexpr char Letters[16][4] = {"T",  "F",  "HI", "LS", "CC", "CS", "NE", "EQ",
                                            "VC", "VS", "PL", "MI", "GE", "LT", "GT", "LE"};
    unsigned n = DisasmLine.length;
    cc &= 15;
    __builtin_memcpy(DisasmLine.text + n, Letters[cc], 4);
    DisasmLine.length = uint16_t(n + (cc > 1 ? 2 : 1));
}

// Writes the first `words` words of the instruction, each followed by a space,
// then filler spaces up to the mnemonic column (31). For fixed-length members
// of up to four words; the mnemonic string then starts without leading blanks.
inline void put_fixed_words(unsigned words)
{
    put_word_row(0, words);
}

// One entry of the recognizer chain. An instruction whose operation word w has
// (w & mask) != value, or whose next word e1 has (e1 & e1_mask) != e1_value,
// is never accepted by the matcher; the masks are only a pre-filter, the
// matcher itself decides.
struct ChainEntry {
    InstructionMatcher matcher;
    uint16_t mask;
    uint16_t value;
    const char* name;
    uint16_t e1_mask = 0;
    uint16_t e1_value = 0;
};
constexpr int CHAIN_LENGTH = 164;
extern const ChainEntry RecognizerChain[CHAIN_LENGTH];

// Appends the instruction at `address` (CodeWindow[code_offset]) to DisasmLine
// and returns the address of the next one, also left in next_address.
uint32_t disassemble(uint32_t address);

// The instructions from code_offset on that start below offset `stop`,
// appended to DisasmLine as `disassemble` does while the line has room for
// another (its length at most DISASM_LAST_START); a raw word's line ends
// in a newline, as the others. Returns the address after the last one and
// leaves code_offset at its offset, which is `stop` or beyond when all were
// done.
uint32_t disassemble_listing(uint32_t address, unsigned stop);

// The slow way of `disassemble` (or `disassemble_by_chain`, as `decode`) for
// a line longer than DISASM_LAST_START: the instruction is decoded at the
// line's start, then the line's text is put back before it and as much of
// the instruction's text as fits follows.
uint32_t disassemble_near_end(uint32_t (*decode)(uint32_t), uint32_t address);

// The same result by offering the instruction to every recognizer of the chain
// in order (no dispatch table); for checking the table against the chain.
uint32_t disassemble_by_chain(uint32_t address);

// Number of (group of 64 operation words, recognizer) pairs in the dispatch
// table; for tests.
int dispatch_candidate_total();
