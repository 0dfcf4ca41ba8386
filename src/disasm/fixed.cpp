// Fixed-length members: instructions whose length follows from their own
// words, without an effective address. One row each, one routine for all.
#include "src/disasm/families.h"

namespace {

enum class Operand : uint8_t {
    None,        // the text is the whole instruction and its line's end
    Vector,      // "#" and bits 3-0 in decimal (TRAP)
    Reg,         // bits 2-0 in the text's digit before its line's end (BKPT #n, UNLK An, SWAP Dn)
    DataOrAddr,  // "A" when bit 3 is set else "D", then bits 2-0 (RTM)
    Usp,         // MOVE USP in either direction
    SextE1,      // sext(e1) in hex (STOP, RTD)
    LinkW,       // An,#e1
    LinkL,       // An,#e1:e2
    ToSr,        // e1 as 4 digits, ",SR"
    ToCcr,       // the low byte of e1 as 2 digits, ",CCR"; e1's high byte must be 0
    Movec,       // control register and R(e1)
    Cas2,        // Dc1:Dc2,Du1:Du2,(Rn1):(Rn2)
    Trapcc,      // condition; no operand, word or long data
    Dbcc,        // condition, Dn and the branch target
    Moveq,       // #$data,Dn
    Exg,         // the two registers by bits 7-3
    Ext,         // size by bits 8-6
    Movep,       // (d16,Ay),Dx or Dx,(d16,Ay)
    PackUnpk,    // -(Ay),-(Ax) or Dy,Dx, then #$sext(e1)
};

struct FixedRow {
    uint16_t mask, value;
    uint8_t words;  // words shown; for Trapcc taken from the operation mode
    Name text;
    Operand operand;
};

enum Row {
    RTS, RTR, RTE, TRAPV, RESET, NOP, ILLEGAL, TRAP, BKPT, UNLK, RTM, MOVE_USP, STOP, RTD,
    LINK_W, LINK_L, ORI_SR, ANDI_SR, EORI_SR, ORI_CCR, ANDI_CCR, EORI_CCR, MOVEC, CAS2,
    TRAPCC, DBCC, MOVEQ, EXG, EXT, MOVEP, PACK, UNPK, SWAP,
};

constexpr FixedRow FixedRows[] = {
    {0xFFFF, 0x4E75, 1, "RTS\n", Operand::None},
    {0xFFFF, 0x4E77, 1, "RTR\n", Operand::None},
    {0xFFFF, 0x4E73, 1, "RTE\n", Operand::None},
    {0xFFFF, 0x4E76, 1, "TRAPV\n", Operand::None},
    {0xFFFF, 0x4E70, 1, "RESET\n", Operand::None},
    {0xFFFF, 0x4E71, 1, "NOP\n", Operand::None},
    {0xFFFF, 0x4AFC, 1, "ILLEGAL\n", Operand::None},
    {0xFFF0, 0x4E40, 1, "TRAP #", Operand::Vector},
    {0xFFF8, 0x4848, 1, "BKPT #0\n", Operand::Reg},
    {0xFFF8, 0x4E58, 1, "UNLK A0\n", Operand::Reg},
    {0xFFF0, 0x06C0, 1, "RTM ", Operand::DataOrAddr},
    {0xFFF0, 0x4E60, 1, "MOVE.L ", Operand::Usp},
    {0xFFFF, 0x4E72, 2, "STOP #$", Operand::SextE1},
    {0xFFFF, 0x4E74, 2, "RTD #$", Operand::SextE1},
    {0xFFF8, 0x4E50, 2, "LINK.W A", Operand::LinkW},
    {0xFFF8, 0x4808, 3, "LINK.L A", Operand::LinkL},
    {0xFFFF, 0x007C, 2, "ORI.W #$", Operand::ToSr},
    {0xFFFF, 0x027C, 2, "ANDI.W #$", Operand::ToSr},
    {0xFFFF, 0x0A7C, 2, "EORI.W #$", Operand::ToSr},
    {0xFFFF, 0x003C, 2, "ORI.B #$", Operand::ToCcr},
    {0xFFFF, 0x023C, 2, "ANDI.B #$", Operand::ToCcr},
    {0xFFFF, 0x0A3C, 2, "EORI.B #$", Operand::ToCcr},
    {0xFFFE, 0x4E7A, 2, "MOVEC.L ", Operand::Movec},
    {0xF9FF, 0x08FC, 3, "CAS2.", Operand::Cas2},
    {0xF0F8, 0x50F8, 0, "TRAP", Operand::Trapcc},
    {0xF0F8, 0x50C8, 2, "DB", Operand::Dbcc},
    {0xF100, 0x7000, 1, "MOVEQ.L #$", Operand::Moveq},
    {0xF100, 0xC100, 1, "EXG.L ", Operand::Exg},
    {0xFE38, 0x4800, 1, "EXT", Operand::Ext},
    {0xF138, 0x0108, 2, "MOVEP.", Operand::Movep},
    {0xF1F0, 0x8140, 2, "PACK ", Operand::PackUnpk},
    {0xF1F0, 0x8180, 2, "UNPK ", Operand::PackUnpk},
    {0xFFF8, 0x4840, 1, "SWAP.W D0\n", Operand::Reg},
};

uint32_t sext16(uint16_t x)
{
    return uint32_t(int32_t(int16_t(x)));
}

// Extra conditions beyond mask / value, on the words themselves.
[[gnu::always_inline]] inline bool accepts(const FixedRow& r, uint16_t w)
{
    if ((w & r.mask) != r.value)
        return false;
    switch (r.operand) {
    case Operand::ToCcr:
        return (code_word(2) & 0xFF00) == 0;
    case Operand::Cas2: {
        unsigned size = (w >> 9) & 3;
        return (size == 2 || size == 3) && (code_word(2) & 0x0E38) == 0 &&
               (code_word(4) & 0x0E38) == 0;
    }
    case Operand::Trapcc: {
        unsigned mode = w & 7;
        return mode >= 2 && mode <= 4;
    }
    case Operand::Exg: {
        unsigned kind = (w >> 3) & 0x1F;
        return kind == 0x08 || kind == 0x09 || kind == 0x11;
    }
    case Operand::Ext: {
        unsigned kind = (w >> 6) & 7;
        return kind == 2 || kind == 3 || kind == 7;
    }
    default:
        return true;
    }
}

const char* control_register(uint16_t code)
{
    switch (code) {
    case 0x000: return "SFC";
    case 0x001: return "DFC";
    case 0x002: return "CACR";
    case 0x800: return "USP";
    case 0x801: return "VBR";
    case 0x802: return "CAAR";
    case 0x803: return "MSP";
    case 0x804: return "ISP";
    default:
        no_operand_text();  // a control register the 68020 lacks
        return "";
    }
}

[[gnu::always_inline]] inline void put_operand(const FixedRow& r, uint32_t address, uint16_t w)
{
    unsigned reg = w & 7;
    unsigned rx = (w >> 9) & 7;
    uint16_t e1 = code_word(2);
    switch (r.operand) {
    case Operand::None:
    case Operand::Reg:  // in the text
        break;
    case Operand::Vector:
        put_dec(int16_t(w & 15));
        break;
    case Operand::DataOrAddr:
        put_register((w & 8) ? 'A' : 'D', reg);
        break;
    case Operand::Usp:
        if (w & 8) {
            put_text("USP,");
            put_register('A', reg);
        } else {
            put_register('A', reg);
            put_text(",USP");
        }
        break;
    case Operand::SextE1:
        put_hex(sext16(e1));
        break;
    case Operand::LinkW:
        put_dec(int16_t(reg));
        put_text(",#");
        put_hex(e1);
        break;
    case Operand::LinkL:
        put_dec(int16_t(reg));
        put_text(",#");
        put_hex(code_long(2));
        break;
    case Operand::ToSr:
        put_hex16(2);
        put_text(",SR");
        break;
    case Operand::ToCcr:
        put_hex8(3);
        put_text(",CCR");
        break;
    case Operand::Movec:
        if (w & 1) {
            put_ext_register(e1);
            put_char(',');
            put_text(control_register(e1 & 0x0FFF));
        } else {
            put_text(control_register(e1 & 0x0FFF));
            put_char(',');
            put_ext_register(e1);
        }
        break;
    case Operand::Cas2: {
        uint16_t e2 = code_word(4);
        put_text(((w >> 9) & 3) == 2 ? "W D" : "L D");
        put_dec(int16_t(e1 & 7));
        put_text(":D");
        put_dec(int16_t(e2 & 7));
        put_text(",D");
        put_dec(int16_t((e1 >> 6) & 7));
        put_text(":D");
        put_dec(int16_t((e2 >> 6) & 7));
        put_text(",(");
        put_ext_register(e1);
        put_text("):(");
        put_ext_register(e2);
        put_char(')');
        break;
    }
    case Operand::Trapcc:
        put_condition((w >> 8) & 15);
        if (reg == 2) {
            put_text(".W #$");
            put_hex(sext16(e1));
        } else if (reg == 3) {
            put_text(".L #$");
            put_hex(code_long(2));
        }
        break;
    case Operand::Dbcc:
        put_condition((w >> 8) & 15);
        put_text(" D");
        put_dec(int16_t(reg));
        put_text(",$");
        put_hex(address + 2 + sext16(e1));
        break;
    case Operand::Moveq:
        put_hex_byte(w);
        put_text_digits(",D0\n", 2, rx);
        break;
    case Operand::Exg:
        switch ((w >> 3) & 0x1F) {
        case 0x08:
            put_register('D', rx);
            put_char(',');
            put_register('D', reg);
            break;
        case 0x09:
            put_register('A', rx);
            put_char(',');
            put_register('A', reg);
            break;
        default:
            put_register('D', rx);
            put_char(',');
            put_register('A', reg);
            break;
        }
        break;
    case Operand::Ext: {
        unsigned kind = (w >> 6) & 7;
        put_text(kind == 2 ? ".W " : kind == 3 ? ".L " : "B.L ");
        put_register('D', reg);
        break;
    }
    case Operand::Movep: {
        unsigned opmode = (w >> 6) & 7;
        put_text((opmode & 1) ? "L " : "W ");
        if (opmode <= 5) {
            put_text("($");
            put_hex(e1);
            put_char(',');
            put_register('A', reg);
            put_text("),");
            put_register('D', rx);
        } else {
            put_register('D', rx);
            put_text(",($");
            put_hex(e1);
            put_char(',');
            put_register('A', reg);
            put_char(')');
        }
        break;
    }
    case Operand::PackUnpk:
        if (w & 8) {
            put_text("-(A");
            put_dec(int16_t(reg));
            put_text("),-(A");
            put_dec(int16_t(rx));
            put_char(')');
        } else {
            put_register('D', reg);
            put_char(',');
            put_register('D', rx);
        }
        put_text(",#$");
        put_hex(sext16(e1));
        break;
    }
}

// Whether the row's text or operand brings the line's end along.
constexpr bool ends_line(Operand o)
{
    return o == Operand::None || o == Operand::Reg || o == Operand::Moveq;
}

// The length in words of an accepted row.
unsigned words_of(const FixedRow& r, uint16_t w)
{
    if (r.operand == Operand::Trapcc)
        return (w & 7) == 2 ? 2 : (w & 7) == 3 ? 3 : 1;
    return r.words;
}

// Inline in each member, so that its row is a constant: its conditions, its
// operand and its length are chosen by the compiler, not at run time.
[[gnu::always_inline]] inline void fixed_row(Row row, uint32_t address)
{
    const FixedRow& r = FixedRows[row];
    uint16_t w = code_word(0);
    if (!accepts(r, w)) {
        reject(address);
        return;
    }
    unsigned words = words_of(r, w);
    put_fixed_words(words);
    if (r.operand == Operand::Reg)
        put_text_digits(r.text, r.text.length - 2u, w & 7);
    else
        put_text(r.text);
    put_operand(r, address, w);
    if (!ends_line(r.operand))
        put_char('\n');
    next_address = address + 2 * words;
}

// The common path of a member whose operand calls nothing has no call in
// it, so it saves no registers.
[[gnu::always_inline]] inline void fixed(Row row, uint32_t address)
{
    member_by_window<Row, fixed_row>(row, address);
}

}  // namespace

void match_rts(uint32_t a) { fixed(RTS, a); }
void match_rtr(uint32_t a) { fixed(RTR, a); }
void match_rte(uint32_t a) { fixed(RTE, a); }
void match_trapv(uint32_t a) { fixed(TRAPV, a); }
void match_reset(uint32_t a) { fixed(RESET, a); }
void match_nop(uint32_t a) { fixed(NOP, a); }
void match_illegal(uint32_t a) { fixed(ILLEGAL, a); }
void match_trap(uint32_t a) { fixed(TRAP, a); }
void match_bkpt(uint32_t a) { fixed(BKPT, a); }
void match_unlk(uint32_t a) { fixed(UNLK, a); }
void match_rtm(uint32_t a) { fixed(RTM, a); }
void match_move_usp(uint32_t a) { fixed(MOVE_USP, a); }
void match_stop(uint32_t a) { fixed(STOP, a); }
void match_rtd(uint32_t a) { fixed(RTD, a); }
void match_ori_sr(uint32_t a) { fixed(ORI_SR, a); }
void match_andi_sr(uint32_t a) { fixed(ANDI_SR, a); }
void match_eori_sr(uint32_t a) { fixed(EORI_SR, a); }
void match_ori_ccr(uint32_t a) { fixed(ORI_CCR, a); }
void match_andi_ccr(uint32_t a) { fixed(ANDI_CCR, a); }
void match_eori_ccr(uint32_t a) { fixed(EORI_CCR, a); }
void match_movec(uint32_t a) { fixed(MOVEC, a); }
void match_cas2(uint32_t a) { fixed(CAS2, a); }
void match_trapcc(uint32_t a) { fixed(TRAPCC, a); }
void match_dbcc(uint32_t a) { fixed(DBCC, a); }
void match_moveq(uint32_t a) { fixed(MOVEQ, a); }
void match_exg(uint32_t a) { fixed(EXG, a); }
void match_ext(uint32_t a) { fixed(EXT, a); }
void match_movep(uint32_t a) { fixed(MOVEP, a); }
void match_pack(uint32_t a) { fixed(PACK, a); }
void match_unpk(uint32_t a) { fixed(UNPK, a); }
void match_swap(uint32_t a) { fixed(SWAP, a); }

// LINK has one place in the chain for both sizes.
void match_link(uint32_t a)
{
    uint16_t w = code_word(0);
    if ((w & 0xFFF8) == 0x4808)
        fixed(LINK_L, a);
    else
        fixed(LINK_W, a);
}
