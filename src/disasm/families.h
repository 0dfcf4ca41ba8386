// The integer recognizers of the chain and the helpers their families share.
#pragma once

#include <cstdint>

#include "src/disasm/disasm.h"
#include "src/disasm/ea/ea.h"

// Program control and system instructions.
void match_chk(uint32_t address);
void match_andi_ccr(uint32_t address);
void match_eori_ccr(uint32_t address);
void match_ori_ccr(uint32_t address);
void match_andi_sr(uint32_t address);
void match_eori_sr(uint32_t address);
void match_ori_sr(uint32_t address);
void match_move_from_ccr(uint32_t address);
void match_move_to_ccr(uint32_t address);
void match_move_from_sr(uint32_t address);
void match_move_to_sr(uint32_t address);
void match_callm(uint32_t address);
void match_cas(uint32_t address);
void match_cas2(uint32_t address);
void match_chk2(uint32_t address);
void match_cmp2(uint32_t address);
void match_bkpt(uint32_t address);
void match_illegal(uint32_t address);
void match_link(uint32_t address);
void match_move_usp(uint32_t address);
void match_movec(uint32_t address);
void match_moves(uint32_t address);
void match_nop(uint32_t address);
void match_reset(uint32_t address);
void match_rtd(uint32_t address);
void match_rte(uint32_t address);
void match_rtm(uint32_t address);
void match_rtr(uint32_t address);
void match_rts(uint32_t address);
void match_stop(uint32_t address);
void match_trap(uint32_t address);
void match_trapcc(uint32_t address);
void match_trapv(uint32_t address);
void match_unlk(uint32_t address);

// Branches and condition codes.
void match_bcc(uint32_t address);
void match_bra(uint32_t address);
void match_bsr(uint32_t address);
void match_dbcc(uint32_t address);
void match_scc(uint32_t address);
void match_jmp(uint32_t address);
void match_jsr(uint32_t address);

// Data movement.
void match_move(uint32_t address);
void match_movea(uint32_t address);
void match_moveq(uint32_t address);
void match_movem(uint32_t address);
void match_movep(uint32_t address);
void match_lea(uint32_t address);
void match_pea(uint32_t address);
void match_exg(uint32_t address);
void match_swap(uint32_t address);
void match_ext(uint32_t address);
void match_clr(uint32_t address);
void match_tst(uint32_t address);
void match_tas(uint32_t address);
void match_pack(uint32_t address);
void match_unpk(uint32_t address);

// Integer arithmetic and logic.
void match_or(uint32_t address);
void match_ori(uint32_t address);
void match_and(uint32_t address);
void match_andi(uint32_t address);
void match_add(uint32_t address);
void match_addi(uint32_t address);
void match_cmp(uint32_t address);
void match_cmpi(uint32_t address);
void match_eor(uint32_t address);
void match_eori(uint32_t address);
void match_sub(uint32_t address);
void match_subi(uint32_t address);
void match_adda(uint32_t address);
void match_cmpa(uint32_t address);
void match_suba(uint32_t address);
void match_addq(uint32_t address);
void match_subq(uint32_t address);
void match_nbcd(uint32_t address);
void match_neg(uint32_t address);
void match_negx(uint32_t address);
void match_not(uint32_t address);
void match_abcd(uint32_t address);
void match_addx(uint32_t address);
void match_cmpm(uint32_t address);
void match_sbcd(uint32_t address);
void match_subx(uint32_t address);
void match_divs_w(uint32_t address);
void match_divs_l(uint32_t address);
void match_divu_w(uint32_t address);
void match_divu_l(uint32_t address);
void match_muls_w(uint32_t address);
void match_muls_l(uint32_t address);
void match_mulu_w(uint32_t address);
void match_mulu_l(uint32_t address);

// Shifts, bit operations and bit fields.
void match_as_register(uint32_t address);
void match_as_memory(uint32_t address);
void match_ls_register(uint32_t address);
void match_ls_memory(uint32_t address);
void match_ro_register(uint32_t address);
void match_ro_memory(uint32_t address);
void match_rox_register(uint32_t address);
void match_rox_memory(uint32_t address);
void match_bchg_register(uint32_t address);
void match_bchg_imm(uint32_t address);
void match_bclr_register(uint32_t address);
void match_bclr_imm(uint32_t address);
void match_bset_register(uint32_t address);
void match_bset_imm(uint32_t address);
void match_btst_register(uint32_t address);
void match_btst_imm(uint32_t address);
void match_bfchg(uint32_t address);
void match_bfclr(uint32_t address);
void match_bfset(uint32_t address);
void match_bftst(uint32_t address);
void match_bfexts(uint32_t address);
void match_bfextu(uint32_t address);
void match_bfffo(uint32_t address);
void match_bfins(uint32_t address);

// ---------------------------------------------------------------------------
// Shared helpers

// Size letters of the standard size field (bits 7-6); index 3 is never printed.
inline char size_letter(unsigned size)
{
    return "BWL?"[size & 3];
}

// A name put together by the compiler from two texts.
consteval Name joined(const char* a, const char* b)
{
    char text[32] = {};
    int n = 0;
    for (; *a; ++a)
        text[n++] = *a;
    for (; *b; ++b)
        text[n++] = *b;
    return Name(text);
}

// A name in a table, 32 bytes from the next, so that an entry's place is
// one shift: by a multiply by 17 (a Name's size) the compiler works it out
// twice, for the text and for the length.
struct alignas(32) TableName {
    Name name;
};

// A mnemonic by the standard size field (bits 7-6): with its size letter and
// then `after`, written with one copy instead of three.
struct SizedName {
    TableName by_size[4];
    const Name& operator[](unsigned size) const { return by_size[size].name; }
};
consteval SizedName sized_names(const char* mnemonic, const char* after = " ")
{
    return {{{joined(mnemonic, joined("B", after).text)}, {joined(mnemonic, joined("W", after).text)},
             {joined(mnemonic, joined("L", after).text)}, {joined(mnemonic, joined("?", after).text)}}};
}

// R(x): the register of an extension word (bit 15 A/D, bits 14-12).
inline void put_ext_register(uint16_t x)
{
    put_register((x & 0x8000) ? 'A' : 'D', x >> 12);
}

// A matcher that rejects: next_address stays the address, nothing else changes.
inline void reject(uint32_t address)
{
    next_address = address;
}

// Whether the instruction's first row of words (8 bytes) runs past the
// window's end: put_word_row's own test, made first by a member that wants
// its common path free of calls.
inline bool near_window_end()
{
    return unsigned(code_offset) + 8 > unsigned(CODE_WINDOW_SIZE);
}

// A member's routine BODY for its row, away from the window's end inline,
// where the compiler knows every read of the first row in bounds (one test
// for all of them, and no second read of a word); near it out of line, with
// the row chosen at run time: rare, so one copy serves every member.
template <typename ROW, void (*BODY)(ROW, uint32_t)>
[[gnu::noinline]] void member_near_window_end(ROW row, uint32_t address)
{
    BODY(row, address);
}
template <typename ROW, void (*BODY)(ROW, uint32_t)>
[[gnu::always_inline]] inline void member_by_window(ROW row, uint32_t address)
{
    if (near_window_end()) [[unlikely]] {
        member_near_window_end<ROW, BODY>(row, address);
        return;
    }
    BODY(row, address);
}

// A fixed text with digits in it (a register's number in ",A0\n"): one
// copy, then character `at` (a '0') set to digit n (0-9), and the same for
// at2 and n2 unless at2 is 0.
inline void put_text_digits(const Name& text, unsigned at, unsigned n, unsigned at2 = 0,
                            unsigned n2 = 0)
{
    char* out = DisasmLine.text + DisasmLine.length;
    put_text(text);
    out[at] = char('0' + n);
    if (at2)
        out[at2] = char('0' + n2);
}

// A byte in hex without leading zeros, as put_hex writes it: the digits
// and the NUL in one store, the one-digit or two-digit form chosen without
// a branch on the value.
inline void put_hex_byte(unsigned b)
{
    unsigned at = DisasmLine.length;
    b &= 0xFF;
    unsigned two = b >= 16;
    uint32_t high = uint8_t(UpperHexDigit[b >> 4]), low = uint8_t(UpperHexDigit[b & 15]);
    // The one-digit form is the two-digit one with the high digit shifted out.
    uint32_t text;
    if constexpr (std::endian::native == std::endian::little)
        text = (high | low << 8) >> (8 - 8 * two);
    else
        text = (high << 24 | low << 16) << (8 - 8 * two);
    __builtin_memcpy(DisasmLine.text + at, &text, 4);
    DisasmLine.length = uint16_t(at + 1 + two);
}

// Sets the counts an effective-address instruction needs and prints its first
// row of words through analyse_first_row. The operation word is read here,
// inline, where the recognizer has mostly read it already: the compiler
// passes on the register instead of a second read behind the window's bound.
inline void begin_ea(uint32_t address, int16_t imm_size, int16_t imm, int16_t bitf, int16_t div,
                     int16_t argc)
{
    DecodeFields& d = DecodeState;
    d.imm = imm;
    d.bitf = bitf;
    d.div = div;
    d.argc = argc;
    d.imm_size_code = imm_size;
    analyse_first_row(address, unsigned(d.op + imm + bitf + div + argc), code_word(0));
}
