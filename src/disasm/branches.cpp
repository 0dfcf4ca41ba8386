// Relative branches, Scc.
#include "src/disasm/ea/ea.h"
#include "src/disasm/families.h"

namespace {

// The mnemonic and " $" of each branch by bits 11-8 (0 BRA, 1 BSR, else
// Bcc): one copy instead of the letter, the condition and the " $".
constexpr TableName BranchName[16] = {{"BRA $"}, {"BSR $"}, {"BHI $"}, {"BLS $"},
                                       {"BCC $"}, {"BCS $"}, {"BNE $"}, {"BEQ $"},
                                       {"BVC $"}, {"BVS $"}, {"BPL $"}, {"BMI $"},
                                       {"BGE $"}, {"BLT $"}, {"BGT $"}, {"BLE $"}};

#if defined(__SSE2__) && defined(__x86_64__)
// A branch of one or two words: the digits of its words and of its target
// are one conversion of 8 bytes (the words' four, then the target's) instead
// of one each. The row as put_word_row writes it: each word's digits and a
// space, the rest of its 20 characters blank. Not near the window's end.
[[gnu::always_inline]] inline void put_short_branch(unsigned words, const Name& name,
                                                    uint32_t target)
{
    const unsigned n = DisasmLine.length;
    char* out = DisasmLine.text + n;
    uint32_t code;
    __builtin_memcpy(&code, CodeWindow + code_offset, 4);
    const uint64_t bytes = code | uint64_t(__builtin_bswap32(target)) << 32;
    const __m128i digits = hex_digits_of_8(_mm_cvtsi64_si128(int64_t(bytes)));
    const __m128i cells = _mm_unpacklo_epi32(digits, _mm_set1_epi32(' '));
    double high;
    _mm_storeh_pd(&high, _mm_castsi128_pd(cells));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), cells);
    __builtin_memcpy(out + 5, &high, 8);
    __builtin_memset(out + 5 * words, ' ', 20);
    __builtin_memcpy(out + 20, name.text, 16);
    // The target's digits without leading zeros, then the line's end.
    const unsigned at = n + 20 + name.length;
    const unsigned count = (35 - unsigned(__builtin_clz(target | 1))) / 4;
    const uint64_t text = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(digits, digits))) >> (8 * (8 - count));
    __builtin_memcpy(DisasmLine.text + at, &text, 8);
    __builtin_memcpy(DisasmLine.text + at + count, "\n", 2);
    DisasmLine.length = uint16_t(at + count + 1);
}
#endif

// Bcc, BRA and BSR: the displacement size comes from the low byte of w.
// `away_from_end`: the window holds the instruction's first row.
[[gnu::always_inline]] inline void branch(uint32_t address, bool accept, bool away_from_end)
{
    uint16_t w = code_word(0);
    if (!accept) {
        reject(address);
        return;
    }
    uint8_t d8 = uint8_t(w);
    uint32_t displacement;
    unsigned words;
    if (d8 == 0x00) {
        displacement = uint32_t(int32_t(int16_t(code_word(2))));
        words = 2;
    } else if (d8 == 0xFF) {
        displacement = code_long(2);
        words = 3;
    } else {
        displacement = uint32_t(int32_t(int8_t(d8)));
        words = 1;
    }
    next_address = address + 2 * words;
#if defined(__SSE2__) && defined(__x86_64__)
    if (away_from_end && words < 3) {
        put_short_branch(words, BranchName[(w >> 8) & 15].name, address + 2 + displacement);
        return;
    }
#endif
    put_fixed_words(words);
    put_text(BranchName[(w >> 8) & 15].name);
    put_hex(address + 2 + displacement);
    put_char('\n');
}

// The members' own words, a branch's up to three, are read before the
// window's end in all but its last few bytes: the common path then has no
// call in it and saves no registers; the rest goes out of line.
template <bool (*ACCEPTS)(uint16_t)>
[[gnu::noinline]] void branch_near_end(uint32_t address)
{
    branch(address, ACCEPTS(code_word(0)), false);
}
template <bool (*ACCEPTS)(uint16_t)>
[[gnu::always_inline]] inline void branch_member(uint32_t address)
{
    if (near_window_end()) [[unlikely]] {
        branch_near_end<ACCEPTS>(address);
        return;
    }
    branch(address, ACCEPTS(code_word(0)), true);
}

constexpr bool is_bcc(uint16_t w) { return (w & 0xF000) == 0x6000 && ((w >> 8) & 15) >= 2; }
constexpr bool is_bra(uint16_t w) { return (w & 0xFF00) == 0x6000; }
constexpr bool is_bsr(uint16_t w) { return (w & 0xFF00) == 0x6100; }

}  // namespace

void match_bcc(uint32_t a) { branch_member<is_bcc>(a); }
void match_bra(uint32_t a) { branch_member<is_bra>(a); }
void match_bsr(uint32_t a) { branch_member<is_bsr>(a); }

void match_scc(uint32_t a)
{
    uint16_t w = code_word(0);
    unsigned mode = (w >> 3) & 7;
    // Mode 1 is DBcc; mode 7 with registers 2-4 is TRAPcc, 5-7 undefined.
    if ((w & 0xF0C0) != 0x50C0 || mode == 1 || (mode == 7 && (w & 7) > 1)) {
        reject(a);
        return;
    }
    begin_ea(a, 0, 0, 0, 0, 0);
    put_char('S');
    put_condition((w >> 8) & 15);
    put_text(".B ");
    format_ea(1);
    put_char('\n');
}
