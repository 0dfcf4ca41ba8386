// The recognizer chain: offers an instruction to the recognizers in their
// fixed order, and shows a word that nobody takes in raw form.
#include "src/disasm/families.h"
#include "src/disasm/fpu/fpu.h"

uint8_t CodeWindow[CODE_WINDOW_SIZE];
uint16_t code_offset;
uint32_t next_address;
DecodeFields DecodeState;
bool NoOperandText;

// The general coprocessor-1 instructions have first words F200-F23F; the
// others name their own range. Up to 43 recognizers share each of those
// words, so their command words are filtered too: FPU_CMD with the mask and
// value of the command word, FPU_OP for the general operations, which differ
// by the opmode of their one table (opclass 000 or 010).
#define FPU(fn) {fn, 0xFFC0, 0xF200, #fn}
#define FPU_CMD(fn, command_mask, command_value) {fn, 0xFFC0, 0xF200, #fn, command_mask, command_value}
#define FPU_AT(fn, mask, value) {fn, mask, value, #fn}
#define FP_OPMODE(name, mnemonic, opmode) constexpr uint16_t OPMODE_##name = opmode;
FP_GENERAL_OPS(FP_OPMODE)
#undef FP_OPMODE
#define FPU_OP(name) FPU_CMD(match_##name, 0xA07F, OPMODE_##name)

constexpr ChainEntry RecognizerChain[CHAIN_LENGTH] = {
    {match_or, 0xF000, 0x8000, "OR"},
    {match_ori, 0xFF00, 0x0000, "ORI"},
    {match_and, 0xF000, 0xC000, "AND"},
    {match_andi, 0xFF00, 0x0200, "ANDI"},
    {match_add, 0xF000, 0xD000, "ADD"},
    {match_addi, 0xFF00, 0x0600, "ADDI"},
    {match_cmp, 0xF100, 0xB000, "CMP"},
    {match_cmpi, 0xFF00, 0x0C00, "CMPI"},
    {match_eor, 0xF100, 0xB100, "EOR"},
    {match_eori, 0xFF00, 0x0A00, "EORI"},
    {match_sub, 0xF000, 0x9000, "SUB"},
    {match_subi, 0xFF00, 0x0400, "SUBI"},
    {match_chk, 0xF100, 0x4100, "CHK"},
    {match_bchg_register, 0xF1C0, 0x0140, "BCHG Dn"},
    {match_bchg_imm, 0xFFC0, 0x0840, "BCHG #"},
    {match_bclr_register, 0xF1C0, 0x0180, "BCLR Dn"},
    {match_bclr_imm, 0xFFC0, 0x0880, "BCLR #"},
    {match_bset_register, 0xF1C0, 0x01C0, "BSET Dn"},
    {match_bset_imm, 0xFFC0, 0x08C0, "BSET #"},
    {match_btst_register, 0xF1C0, 0x0100, "BTST Dn"},
    {match_btst_imm, 0xFFC0, 0x0800, "BTST #"},
    {match_adda, 0xF0C0, 0xD0C0, "ADDA"},
    {match_cmpa, 0xF0C0, 0xB0C0, "CMPA"},
    {match_lea, 0xF1C0, 0x41C0, "LEA"},
    {match_addq, 0xF100, 0x5000, "ADDQ"},
    {match_subq, 0xF100, 0x5100, "SUBQ"},
    {match_clr, 0xFF00, 0x4200, "CLR"},
    {match_nbcd, 0xFFC0, 0x4800, "NBCD"},
    {match_neg, 0xFF00, 0x4400, "NEG"},
    {match_negx, 0xFF00, 0x4000, "NEGX"},
    {match_not, 0xFF00, 0x4600, "NOT"},
    {match_pea, 0xFFC0, 0x4840, "PEA"},
    {match_tas, 0xFFC0, 0x4AC0, "TAS"},
    {match_tst, 0xFF00, 0x4A00, "TST"},
    {match_suba, 0xF0C0, 0x90C0, "SUBA"},
    {match_jmp, 0xFFC0, 0x4EC0, "JMP"},
    {match_jsr, 0xFFC0, 0x4E80, "JSR"},
    {match_abcd, 0xF1F0, 0xC100, "ABCD"},
    {match_addx, 0xF130, 0xD100, "ADDX"},
    {match_cmpm, 0xF138, 0xB108, "CMPM"},
    {match_sbcd, 0xF1F0, 0x8100, "SBCD"},
    {match_subx, 0xF130, 0x9100, "SUBX"},
    {match_exg, 0xF100, 0xC100, "EXG"},
    {match_andi_ccr, 0xFFFF, 0x023C, "ANDI to CCR"},
    {match_eori_ccr, 0xFFFF, 0x0A3C, "EORI to CCR"},
    {match_ori_ccr, 0xFFFF, 0x003C, "ORI to CCR"},
    {match_andi_sr, 0xFFFF, 0x027C, "ANDI to SR"},
    {match_eori_sr, 0xFFFF, 0x0A7C, "EORI to SR"},
    {match_ori_sr, 0xFFFF, 0x007C, "ORI to SR"},
    {match_as_register, 0xF018, 0xE000, "AS register"},
    {match_as_memory, 0xFEC0, 0xE0C0, "AS memory"},
    {match_ls_register, 0xF018, 0xE008, "LS register"},
    {match_ls_memory, 0xFEC0, 0xE2C0, "LS memory"},
    {match_ro_register, 0xF018, 0xE018, "RO register"},
    {match_ro_memory, 0xFEC0, 0xE6C0, "RO memory"},
    {match_rox_register, 0xF018, 0xE010, "ROX register"},
    {match_rox_memory, 0xFEC0, 0xE4C0, "ROX memory"},
    {match_bfchg, 0xFFC0, 0xEAC0, "BFCHG"},
    {match_bfclr, 0xFFC0, 0xECC0, "BFCLR"},
    {match_bfset, 0xFFC0, 0xEEC0, "BFSET"},
    {match_bftst, 0xFFC0, 0xE8C0, "BFTST"},
    {match_bfexts, 0xFFC0, 0xEBC0, "BFEXTS"},
    {match_bfextu, 0xFFC0, 0xE9C0, "BFEXTU"},
    {match_bfffo, 0xFFC0, 0xEDC0, "BFFFO"},
    {match_bfins, 0xFFC0, 0xEFC0, "BFINS"},
    {match_divs_w, 0xF1C0, 0x81C0, "DIVS.W"},
    {match_divs_l, 0xFFC0, 0x4C40, "DIVS.L"},
    {match_divu_w, 0xF1C0, 0x80C0, "DIVU.W"},
    {match_divu_l, 0xFFC0, 0x4C40, "DIVU.L"},
    {match_muls_w, 0xF1C0, 0xC1C0, "MULS.W"},
    {match_muls_l, 0xFFC0, 0x4C00, "MULS.L"},
    {match_mulu_w, 0xF1C0, 0xC0C0, "MULU.W"},
    {match_mulu_l, 0xFFC0, 0x4C00, "MULU.L"},
    {match_move, 0xC000, 0x0000, "MOVE"},
    {match_movea, 0xC1C0, 0x0040, "MOVEA"},
    {match_move_from_ccr, 0xFFC0, 0x42C0, "MOVE from CCR"},
    {match_move_to_ccr, 0xFFC0, 0x44C0, "MOVE to CCR"},
    {match_move_from_sr, 0xFFC0, 0x40C0, "MOVE from SR"},
    {match_move_to_sr, 0xFFC0, 0x46C0, "MOVE to SR"},
    {match_bcc, 0xF000, 0x6000, "Bcc"},
    {match_bra, 0xFF00, 0x6000, "BRA"},
    {match_bsr, 0xFF00, 0x6100, "BSR"},
    {match_callm, 0xFFC0, 0x06C0, "CALLM"},
    {match_cas, 0xF9C0, 0x08C0, "CAS"},
    {match_cas2, 0xF9FF, 0x08FC, "CAS2"},
    {match_chk2, 0xF9C0, 0x00C0, "CHK2"},
    FPU_CMD(match_fmove, 0xC000, 0x4000),  // opclass 010 and 011
    FPU_OP(fabs),
    FPU_OP(facos),
    FPU_OP(fadd),
    FPU_OP(fasin),
    FPU_OP(fatan),
    FPU_OP(fatanh),
    FPU_OP(fcmp),
    FPU_OP(fcos),
    FPU_OP(fcosh),
    FPU_OP(fdiv),
    FPU_OP(fetox),
    FPU_OP(fetoxm1),
    FPU_OP(fgetexp),
    FPU_OP(fgetman),
    FPU_OP(fint),
    FPU_OP(fintrz),
    FPU_OP(flog10),
    FPU_OP(flog2),
    FPU_OP(flogn),
    FPU_OP(flognp1),
    FPU_OP(fmod),
    FPU_OP(fmul),
    FPU_OP(fneg),
    FPU_AT(match_fnop, 0xFFFF, 0xF280),
    FPU_OP(frem),
    FPU_OP(fscale),
    FPU_OP(fsgldiv),
    FPU_OP(fsglmul),
    FPU_OP(fsin),
    FPU_OP(fsinh),
    FPU_OP(fsqrt),
    FPU_OP(fsub),
    FPU_OP(ftan),
    FPU_OP(ftanh),
    FPU_OP(ftentox),
    FPU_CMD(match_ftst, 0xA07F, 0x003A),
    FPU_OP(ftwotox),
    FPU_AT(match_fbcc, 0xFF80, 0xF280),
    FPU_AT(match_fdbcc, 0xFFF8, 0xF248),
    FPU_CMD(match_fmove_control, 0xC3FF, 0x8000),
    FPU_AT(match_fmovecr, 0xFFFF, 0xF200),
    FPU_CMD(match_fmovem_x, 0xC700, 0xC000),
    FPU_CMD(match_fmovem_l, 0xC3FF, 0x8000),
    FPU_AT(match_frestore, 0xFFC0, 0xF340),
    FPU_AT(match_fsave, 0xFFC0, 0xF300),
    FPU_AT(match_fscc, 0xFFC0, 0xF240),
    FPU_CMD(match_fsincos, 0xA078, 0x0030),
    FPU_AT(match_ftrapcc, 0xFFF8, 0xF278),
    {match_cmp2, 0xF9C0, 0x00C0, "CMP2"},
    {match_dbcc, 0xF0F8, 0x50C8, "DBcc"},
    {match_ext, 0xFE38, 0x4800, "EXT"},
    {match_bkpt, 0xFFF8, 0x4848, "BKPT"},
    {match_illegal, 0xFFFF, 0x4AFC, "ILLEGAL"},
    {match_link, 0xF9A0, 0x4800, "LINK"},  // 4E50-4E57 and 4808-480F
    {match_move_usp, 0xFFF0, 0x4E60, "MOVE USP"},
    {match_movec, 0xFFFE, 0x4E7A, "MOVEC"},
    {match_movem, 0xFB80, 0x4880, "MOVEM"},
    {match_movep, 0xF138, 0x0108, "MOVEP"},
    {match_moveq, 0xF100, 0x7000, "MOVEQ"},
    {match_moves, 0xFF00, 0x0E00, "MOVES"},
    {match_nop, 0xFFFF, 0x4E71, "NOP"},
    {match_pack, 0xF1F0, 0x8140, "PACK"},
    {match_reset, 0xFFFF, 0x4E70, "RESET"},
    {match_rtd, 0xFFFF, 0x4E74, "RTD"},
    {match_rte, 0xFFFF, 0x4E73, "RTE"},
    {match_rtm, 0xFFF0, 0x06C0, "RTM"},
    {match_rtr, 0xFFFF, 0x4E77, "RTR"},
    {match_rts, 0xFFFF, 0x4E75, "RTS"},
    {match_scc, 0xF0C0, 0x50C0, "Scc"},
    {match_stop, 0xFFFF, 0x4E72, "STOP"},
    {match_swap, 0xFFF8, 0x4840, "SWAP"},
    {match_trap, 0xFFF0, 0x4E40, "TRAP"},
    {match_trapcc, 0xF0F8, 0x50F8, "TRAPcc"},
    {match_trapv, 0xFFFF, 0x4E76, "TRAPV"},
    {match_unlk, 0xFFF8, 0x4E58, "UNLK"},
    {match_unpk, 0xF1F0, 0x8180, "UNPK"},
    FPU_AT(match_fmove_registers, 0xFFFF, 0xF200),
};

namespace {

// Operation words are dispatched by their top ten bits, a group of 64 words
// that differ only in their effective-address field: the table is a few
// kilobytes and stays in the cache (a table by whole words, 256 KB, missed
// it on most instructions). The candidates of a group are those whose
// pre-filter admits some word of it; each is asked only when it admits the
// word itself.
constexpr int GROUP_SHIFT = 6;
constexpr uint32_t GROUPS = 65536 >> GROUP_SHIFT;

constexpr bool admits_group(const ChainEntry& e, uint32_t group)
{
    const uint16_t group_bits = uint16_t(0xFFFF << GROUP_SHIFT);
    return (uint16_t(group << GROUP_SHIFT) & e.mask & group_bits) == (e.value & group_bits);
}

// All (group, candidate) pairs, or those beyond each group's first.
constexpr uint32_t candidate_total(bool beyond_first)
{
    uint32_t total = 0;
    for (uint32_t g = 0; g < GROUPS; ++g) {
        uint32_t count = 0;
        for (const ChainEntry& e : RecognizerChain)
            count += admits_group(e, g);
        total += beyond_first && count > 0 ? count - 1 : count;
    }
    return total;
}
constexpr uint32_t CANDIDATE_TOTAL = candidate_total(false);
constexpr uint32_t REST_TOTAL = candidate_total(true);

// A candidate with its pre-filter and matcher inline: one load from the
// table gives what the index into the chain gave after two more.
struct Candidate {
    InstructionMatcher matcher;
    uint16_t mask, value, e1_mask, e1_value;
};
// A group's narrowest candidate stands in the group itself, so that the
// word's group leads straight to the call; most words have no other. The
// others are rest[first .. end), the narrowest pre-filter first.
struct Group {
    InstructionMatcher matcher;
    uint16_t mask, value;
    uint16_t first, end;
};
static_assert(sizeof(Group) == 16 && sizeof(Candidate) == 16);
static_assert(REST_TOTAL < 65536);

// Computed by the compiler, so that a run starts without building it.
struct DispatchTable {
    Group group[GROUPS];
    Candidate rest[REST_TOTAL];
};

constexpr DispatchTable build_table()
{
    DispatchTable t{};
    uint32_t n = 0;
    for (uint32_t g = 0; g < GROUPS; ++g) {
        // The patterns are disjoint, so the order of a word's candidates
        // decides nothing but how many are asked. The one whose pre-filter
        // admits more of the group's words goes first (ADDA.L before ADDX,
        // which takes only the register modes of the same group); among
        // equals the narrower pre-filter: where a narrow pattern (MOVEA,
        // BRA, DBcc) and a wide one (MOVE, Bcc, Scc and ADDQ) both admit a
        // word, the wide one's own tests leave that word to the narrow one.
        uint8_t order[CHAIN_LENGTH]{};
        uint32_t count = 0;
        for (int i = 0; i < CHAIN_LENGTH; ++i)
            if (admits_group(RecognizerChain[i], g))
                order[count++] = uint8_t(i);
        auto width = [g](uint8_t i) {
            const ChainEntry& e = RecognizerChain[i];
            uint32_t words = 0;
            for (uint32_t w = g << GROUP_SHIFT; w < (g + 1) << GROUP_SHIFT; ++w)
                words += (w & e.mask) == e.value;
            return int(words) * 32 + __builtin_popcount(e.mask);
        };
        for (uint32_t i = 1; i < count; ++i)
            for (uint32_t j = i; j > 0 && width(order[j]) > width(order[j - 1]); --j) {
                uint8_t c = order[j];
                order[j] = order[j - 1];
                order[j - 1] = c;
            }
        Group& group = t.group[g];
        // A group nobody admits: the one who rejects everything.
        group.matcher = reject;
        if (count > 0) {
            const ChainEntry& e = RecognizerChain[order[0]];
            group.matcher = e.matcher;
            group.mask = e.mask;
            group.value = e.value;
        }
        group.first = uint16_t(n);
        for (uint32_t i = 1; i < count; ++i) {
            const ChainEntry& e = RecognizerChain[order[i]];
            t.rest[n++] = {e.matcher, e.mask, e.value, e.e1_mask, e.e1_value};
        }
        group.end = uint16_t(n);
    }
    return t;
}
constexpr DispatchTable Dispatch = build_table();

// Length of DisasmLine after the address column: a text without its
// operand is cut back to here.
uint16_t TextStart;

// IN_LISTING: NoOperandText is already false, as every instruction of a
// listing leaves it (a listing's raw word clears it), one store fewer.
template <bool IN_LISTING = false>
void begin_instruction(uint32_t address)
{
    put_address_column(address);
    TextStart = DisasmLine.length;
    if (!IN_LISTING)
        NoOperandText = false;
    DecodeState.op = 2;
    DecodeState.imm = DecodeState.bitf = DecodeState.div = DecodeState.argc = 0;
    DecodeState.ea_mode = DecodeState.ea_reg = 99;
    DecodeState.ea2_mode = DecodeState.ea2_reg = 99;
}

// A word nobody takes, or whose taker found no operand: its digits and a
// carriage return (a listing's newline, END), two bytes long. A refusing recognizer wrote nothing, so
// the line is cut back to the address column in either case. Out of line,
// as is everything rare here, so that the common path keeps nothing but the
// address across the call of its recognizer.
template <char END>
[[gnu::noinline]] uint32_t raw_word(uint32_t address)
{
    DisasmLine.length = TextStart;
    DisasmLine.text[TextStart] = 0;
    put_hex16(0);
    put_char(END);
    // A listing's next instruction finds it clear; `disassemble` leaves it
    // to be seen.
    if (END == '\n')
        NoOperandText = false;
    next_address = address + 2;
    return address + 2;
}

template <char END>
uint32_t finish_instruction(uint32_t address, bool accepted, uint32_t result)
{
    if (!accepted || NoOperandText)
        return raw_word<END>(address);
    next_address = result;
    return result;
}

// A group's entry is 16 bytes, so its byte offset is the word's top ten
// bits shifted right twice: one and, one shift (indexing by the group takes
// the compiler four).
const Group& group_of(uint16_t w)
{
    static_assert(sizeof(Group) == 16 && GROUP_SHIFT == 6);
    const char* entry = reinterpret_cast<const char*>(Dispatch.group) + ((w & 0xFFC0u) >> 2);
    return *reinterpret_cast<const Group*>(entry);
}

// Offers the instruction to the group's other candidates. The patterns are
// disjoint, so the first acceptance is the only one. Acceptance is told by
// a moved next_address.
template <bool BY_E1, char END>
uint32_t offer(uint32_t address, uint16_t w, const Group& g)
{
    uint16_t e1 = BY_E1 ? code_word(2) : 0;
    const Candidate* end = Dispatch.rest + g.end;
    for (const Candidate* c = Dispatch.rest + g.first; c != end; ++c) {
        if ((w & c->mask) != c->value || (BY_E1 && (e1 & c->e1_mask) != c->e1_value))
            continue;
        c->matcher(address);
        if (next_address != address)
            return finish_instruction<END>(address, true, next_address);
    }
    return raw_word<END>(address);
}

template <char END>
[[gnu::noinline]] uint32_t offer_rest(uint32_t address)
{
    uint16_t w = code_word(0);
    const Group& g = group_of(w);
    // Only the general coprocessor words have more than a few candidates;
    // their command word picks out the few that may take it.
    if (g.end - g.first > 16)
        return offer<true, END>(address, w, g);
    return offer<false, END>(address, w, g);
}

// One instruction appended to a line with room for it. IN_WINDOW: its
// operation word is known to lie in the window, read without the test.
template <char END, bool IN_WINDOW = false>
[[gnu::always_inline]] inline uint32_t dispatch(uint32_t address)
{
    begin_instruction<END == '\n'>(address);
    uint16_t w;
    if (IN_WINDOW) {
        __builtin_memcpy(&w, CodeWindow + code_offset, 2);
        if constexpr (std::endian::native == std::endian::little)
            w = __builtin_bswap16(w);
    } else {
        w = code_word(0);
    }
    const Group& g = group_of(w);
    if ((w & g.mask) == g.value) {
        g.matcher(address);
        if (next_address != address)
            return finish_instruction<END>(address, true, next_address);
    }
    return offer_rest<END>(address);
}

}  // namespace

uint32_t disassemble(uint32_t address)
{
    if (DisasmLine.length > DISASM_LAST_START)
        return disassemble_near_end(disassemble, address);
    return dispatch<'\r'>(address);
}

namespace {
// The loop and the call of each instruction in one routine, its values
// kept in registers; the line's one bound is also the loop's.
template <bool IN_WINDOW>
uint32_t listing(uint32_t address, unsigned stop)
{
    unsigned at = code_offset;
    NoOperandText = false;
    while (at < stop && DisasmLine.length <= DISASM_LAST_START) {
        code_offset = uint16_t(at);
        const uint32_t next = dispatch<'\n', IN_WINDOW>(address);
        at += next - address;
        address = next;
    }
    code_offset = uint16_t(at);
    return address;
}
}  // namespace

uint32_t disassemble_listing(uint32_t address, unsigned stop)
{
    // Every instruction starts below stop: its operation word is in the
    // window when stop leaves room for it, as it does in dis68's windows.
    if (stop < unsigned(CODE_WINDOW_SIZE))
        return listing<true>(address, stop);
    return listing<false>(address, stop);
}

uint32_t disassemble_by_chain(uint32_t address)
{
    if (DisasmLine.length > DISASM_LAST_START)
        return disassemble_near_end(disassemble_by_chain, address);
    begin_instruction(address);
    bool accepted = false;
    uint32_t result = 0;
    for (const ChainEntry& e : RecognizerChain) {
        e.matcher(address);
        if (next_address != address) {
            accepted = true;
            result = next_address;
        }
    }
    return finish_instruction<'\r'>(address, accepted, result);
}

int dispatch_candidate_total()
{
    return int(CANDIDATE_TOTAL);
}
