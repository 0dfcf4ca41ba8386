// The output buffer of one disassembled instruction and its primitives.
#include "src/disasm/disasm.h"
#include <algorithm>
#include <cstddef>
#include <cstring>

DisasmText DisasmLine;

const char* const CondName[16] = {"T",  "F",  "HI", "LS", "CC", "CS", "NE", "EQ",
                                  "VC", "VS", "PL", "MI", "GE", "LT", "GT", "LE"};

namespace {
constexpr const char* HexDigit = UpperHexDigit;
char DecScratch[22];

// The two hex digits of every byte, so that a word is two lookups.
struct HexPairTable {
    char pair[256][2];
    constexpr HexPairTable() : pair()
    {
        for (int b = 0; b < 256; ++b) {
            pair[b][0] = HexDigit[b >> 4];
            pair[b][1] = HexDigit[b & 15];
        }
    }
};
constexpr HexPairTable HexPairs;

// The four hex digits of the word in bytes b[0], b[1], then a space, from
// two lookups in the byte table above (512 bytes, which stays in the cache;
// a table of every word's digits, 256 KB, missed it on most instructions).
inline void put_word_cell(char* out, const uint8_t* b)
{
    std::memcpy(out, HexPairs.pair[b[0]], 2);
    std::memcpy(out + 2, HexPairs.pair[b[1]], 2);
    out[4] = ' ';
}

// Where the next characters go; `disassemble` leaves room for a whole
// instruction.
inline char* line_end()
{
    return DisasmLine.text + DisasmLine.length;
}

inline void commit(size_t len)
{
    DisasmLine.length = uint16_t(DisasmLine.length + len);
    DisasmLine.text[DisasmLine.length] = 0;
}

inline void put_word_digits(char* out, unsigned k)
{
    std::memcpy(out, HexPairs.pair[code_byte(k)], 2);
    std::memcpy(out + 2, HexPairs.pair[code_byte(k + 1)], 2);
}
}  // namespace

void put_hex8(unsigned k)
{
    std::memcpy(line_end(), HexPairs.pair[code_byte(k)], 2);
    commit(2);
}

void put_hex16(unsigned k)
{
    put_word_digits(line_end(), k);
    commit(4);
}

void put_address_column(uint32_t address)
{
    // Right-aligned in 9 columns, then ": ".
    const unsigned n = DisasmLine.length;
    char* out = DisasmLine.text + n;
    // Instructions after one another mostly differ in the last two digits:
    // from 0x100 on, those are the only ones that change while the digits
    // above them stay, so the column of the last such address is kept, with
    // its NUL and room to be copied as 16 bytes at once.
    static uint32_t kept_high = UINT32_MAX;  // address >> 8 of the kept column; none yet
    static char kept[16];
    if (address >> 8 == kept_high) {
        std::memcpy(out, kept, 16);
        std::memcpy(out + 7, HexPairs.pair[address & 0xFF], 2);
        DisasmLine.length = uint16_t(n + 11);
        return;
    }
    std::memcpy(out, "         : ", 11);
    // Two digits at a time from the right; a zero in front of the last pair's
    // second digit is a space (the digit 0 alone stays).
    char* digit = out + 7;
    for (uint32_t rest = address;;) {
        std::memcpy(digit, HexPairs.pair[rest & 0xFF], 2);
        rest >>= 8;
        if (rest == 0)
            break;
        digit -= 2;
    }
    if (*digit == '0')
        *digit = ' ';
    if (address >= 0x100) {
        kept_high = address >> 8;
        std::memcpy(kept, out, 11);
    }
    commit(11);
}

#if defined(__SSE2__)
// The upper 8 bytes of v at any address (one store; the intrinsic's own
// pointer is to an aligned double).
inline void store_high_half(char* out, __m128i v)
{
    double high;
    _mm_storeh_pd(&high, _mm_castsi128_pd(v));
    std::memcpy(out, &high, 8);
}
#endif

void put_word_row(unsigned first_word, unsigned words)
{
    // Each word and a space, then 5 spaces for each missing one of four.
    // The blanking below may write up to 40 bytes. The length is kept here:
    // read again after the stores, it would wait for them.
    const unsigned n = DisasmLine.length;
    char* out = DisasmLine.text + n;
    unsigned k = 2 * first_word;
    static constexpr char Spaces[20] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    if (unsigned(code_offset) + k + 8 <= unsigned(CODE_WINDOW_SIZE)) {
        // All four words are written, then the missing ones blanked by one
        // run of 20 spaces from the first of them: no branch on the count.
        const uint8_t* b = CodeWindow + code_offset + k;
#if defined(__SSE2__)
        // Each cell is 8 bytes stored straight from the register: a word's
        // 4 digits, its space and 3 zeros the next cell overwrites.
        const __m128i digits = hex_digits_of_8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
        const __m128i space = _mm_set1_epi32(' ');
        const __m128i cells01 = _mm_unpacklo_epi32(digits, space);
        const __m128i cells23 = _mm_unpackhi_epi32(digits, space);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), cells01);
        store_high_half(out + 5, cells01);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 10), cells23);
        store_high_half(out + 15, cells23);
#else
        for (unsigned i = 0; i < 4; ++i)
            put_word_cell(out + 5 * i, b + 2 * i);
#endif
        std::memcpy(out + 5 * words, Spaces, 20);
    } else {
        // The window's last bytes go through code_byte, which reads zeros
        // past its end.
        std::memcpy(out, Spaces, 20);
        for (unsigned i = 0; i < words; ++i, k += 2)
            put_word_digits(out + 5 * i, k);
    }
    out[20] = 0;
    DisasmLine.length = uint16_t(n + 20);
}

void put_dec_digits(int16_t value)
{
    // Weights kept in 16 bits: the count stops at the first weight above the value.
    uint16_t v = uint16_t(value);
    int count = 0;
    uint32_t weight = 1;
    while (count < 20 && v >= weight) {
        weight *= 10;
        ++count;
    }
    int n = 0;
    if (count == 0) {
        DecScratch[n++] = '0';
    } else {
        for (weight /= 10; count > 0; --count, weight /= 10)
            DecScratch[n++] = char('0' + (v / weight) % 10);
    }
    DecScratch[n] = 0;
    DecScratch[n + 1] = 0;
    put_text(DecScratch);
}

uint32_t disassemble_near_end(uint32_t (*decode)(uint32_t), uint32_t address)
{
    static char kept[DISASM_LINE_CAPACITY];
    const unsigned n = std::min<unsigned>(DisasmLine.length, DISASM_LINE_CAPACITY - 1);
    std::memcpy(kept, DisasmLine.text, n);
    DisasmLine.length = 0;
    const uint32_t next = decode(address);
    const unsigned fits = std::min<unsigned>(DisasmLine.length, DISASM_LINE_CAPACITY - 1 - n);
    std::memmove(DisasmLine.text + n, DisasmLine.text, fits);
    std::memcpy(DisasmLine.text, kept, n);
    DisasmLine.length = uint16_t(n + fits);
    DisasmLine.text[n + fits] = 0;
    return next;
}
