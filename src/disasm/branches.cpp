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

// Bcc, BRA and BSR: the displacement size comes from the low byte of w.
[[gnu::always_inline]] inline void branch(uint32_t address, bool accept)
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
    put_fixed_words(words);
    put_text(BranchName[(w >> 8) & 15].name);
    put_hex(address + 2 + displacement);
    put_char('\n');
    next_address = address + 2 * words;
}

// The members' own words, a branch's up to three, are read before the
// window's end in all but its last few bytes: the common path then has no
// call in it and saves no registers; the rest goes out of line.
template <bool (*ACCEPTS)(uint16_t)>
[[gnu::noinline]] void branch_near_end(uint32_t address)
{
    branch(address, ACCEPTS(code_word(0)));
}
template <bool (*ACCEPTS)(uint16_t)>
[[gnu::always_inline]] inline void branch_member(uint32_t address)
{
    if (near_window_end()) [[unlikely]] {
        branch_near_end<ACCEPTS>(address);
        return;
    }
    branch(address, ACCEPTS(code_word(0)));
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
