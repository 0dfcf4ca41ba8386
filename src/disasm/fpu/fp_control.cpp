// MC68881 control, conditional and system instructions: moves of the control
// registers, FMOVEM.X, FSAVE and FRESTORE, FBcc, FNOP, FDBcc, FScc, FTRAPcc.
#include "src/disasm/disasm.h"
#include "src/disasm/ea/ea.h"
#include "src/disasm/fpu/fpu.h"

int16_t cond_source;

const char* const FpControlList[8] = {
    "", "FPIAR", "FPSR", "FPSR/FPIAR", "FPCR", "FPCR/FPIAR", "FPCR/FPSR", "FPCR/FPSR/FPIAR",
};

// Predicates 32-63 are undefined.
const char* const FpCondName[64] = {
    "F",   "EQ",  "OGT", "OGE", "OLT",  "OLE", "OGL", "OR",  "UN",  "UEQ", "UGT",
    "UGE", "ULT", "ULE", "NE",  "T",    "SF",  "SEQ", "GT",  "GE",  "LT",  "LE",
    "GL",  "GLE", "NGLE", "NGL", "NLE", "NLT", "NGE", "NGT", "SNE", "ST",
};

void put_fp_condition()
{
    uint16_t word = code_word(cond_source == 0 ? 0 : 2);
    if (const char* name = FpCondName[word & 0x3F])
        put_text(name);
    else
        no_operand_text();
}

namespace {

uint16_t command_word() { return code_word(2); }

void reject(uint32_t address) { next_address = address; }

// The operand order of a move between the effective address and a list of
// registers: bit 13 of the command word set moves the registers out.
void put_list_and_ea(uint16_t command, void (*put_list)(uint16_t))
{
    if (command & 0x2000) {
        put_list(command);
        put_char(',');
        format_ea(1);
    } else {
        format_ea(1);
        put_char(',');
        put_list(command);
    }
}

void put_control_list(uint16_t command) { put_text(FpControlList[(command >> 10) & 7]); }

// Bits 15-14 = 10, bits 9-8 = 00, low byte 0; the register select decides
// between one register (FMOVE.L) and several (FMOVEM.L).
void control_move(uint32_t address, bool several)
{
    uint16_t command = command_word();
    unsigned select = (command >> 10) & 7;
    bool is_several = select == 3 || select >= 5;
    if (!fp_general_word(code_word(0)) || (command & 0xC3FF) != 0x8000 || select == 0 ||
        is_several != several) {
        reject(address);
        return;
    }
    DecodeState.op += 2;
    // An immediate source of several registers holds one long word for each.
    bool immediate = (code_word(0) & 0x3F) == 0x3C && !(command & 0x2000);
    if (several && immediate) {
        DecodeState.imm = int16_t(select == 7 ? 12 : 8);
        DecodeState.imm_size_code = FP_NO_IMMEDIATE;
    } else {
        DecodeState.imm_size_code = 2;
    }
    analyse_ea(address, 0);
    put_text(several ? "FMOVEM.L " : "FMOVE.L ");
    if (several && immediate) {
        for (int16_t k = 0; k < DecodeState.imm; k += 4) {
            put_text("#$");
            put_hex(code_long(unsigned(4 + k)));
            put_char(',');
        }
        put_control_list(command);
    } else {
        put_list_and_ea(command, put_control_list);
    }
    put_fp_continuation(address);
    put_char('\n');
}

void put_fmovem_list(uint16_t command)
{
    unsigned mode = (command >> 11) & 3;
    if (mode & 1) {
        put_char('D');
        put_dec(int16_t((command >> 4) & 7));
        return;
    }
    put_text("FP");
    for (int bit = 7; bit >= 0; --bit)
        if (command & (1u << bit))
            put_char(char('0' + (mode == 0 ? bit : 7 - bit)));
}

// FSAVE and FRESTORE: one operation word, bits 7-6 of its low byte select.
void state_frame(uint32_t address, uint16_t select, const char* mnemonic)
{
    if ((code_word(0) & 0xFFC0) != select) {
        reject(address);
        return;
    }
    DecodeState.imm_size_code = FP_NO_IMMEDIATE;
    analyse_ea(address, 0);
    put_text(mnemonic);
    format_ea(1);
    put_char('\n');
}

// The second word of FDBcc, FScc and FTRAPcc: predicate in bits 5-0 only.
bool predicate_word() { return (command_word() & 0xFFC0) == 0; }

}  // namespace

void match_fmove_control(uint32_t address) { control_move(address, false); }
void match_fmovem_l(uint32_t address) { control_move(address, true); }

void match_fmovem_x(uint32_t address)
{
    uint16_t command = command_word();
    if (!fp_general_word(code_word(0)) || (command & 0xC700) != 0xC000) {
        reject(address);
        return;
    }
    DecodeState.op += 2;
    DecodeState.imm_size_code = FP_NO_IMMEDIATE;
    analyse_ea(address, 0);
    put_text("FMOVEM.X ");
    put_list_and_ea(command, put_fmovem_list);
    put_fp_continuation(address);
    put_char('\n');
}

void match_fsave(uint32_t address) { state_frame(address, 0xF300, "FSAVE "); }
void match_frestore(uint32_t address) { state_frame(address, 0xF340, "FRESTORE "); }

void match_fbcc(uint32_t address)
{
    uint16_t w = code_word(0);
    // F280 0000 is FNOP; every other predicate 0 word is FBF.
    if ((w & 0xFF80) != 0xF280 || (w == 0xF280 && command_word() == 0)) {
        reject(address);
        return;
    }
    bool long_displacement = w & 0x40;
    put_fixed_words(long_displacement ? 3 : 2);
    cond_source = 0;
    put_text("FB");
    put_fp_condition();
    put_text(long_displacement ? ".L $" : ".W $");
    uint32_t displacement = long_displacement ? code_long(2) : uint32_t(int32_t(int16_t(code_word(2))));
    put_hex(address + 2 + displacement);
    put_char('\n');
    next_address = address + (long_displacement ? 6 : 4);
}

void match_fnop(uint32_t address)
{
    if (code_word(0) != 0xF280 || command_word() != 0) {
        reject(address);
        return;
    }
    put_fixed_words(2);
    put_text("FNOP\n");
    next_address = address + 4;
}

void match_fdbcc(uint32_t address)
{
    uint16_t w = code_word(0);
    if ((w & 0xFFF8) != 0xF248 || !predicate_word()) {
        reject(address);
        return;
    }
    put_fixed_words(3);
    cond_source = 1;
    put_text("FDB");
    put_fp_condition();
    put_text(" D");
    put_dec(int16_t(w & 7));
    put_text(",$");
    put_hex(address + 4 + uint32_t(int32_t(int16_t(code_word(4)))));
    put_char('\n');
    next_address = address + 6;
}

void match_fscc(uint32_t address)
{
    uint16_t w = code_word(0);
    unsigned mode = (w >> 3) & 7;
    unsigned reg = w & 7;
    if ((w & 0xFFC0) != 0xF240 || mode == 1 || (mode == 7 && reg > 1) || !predicate_word()) {
        reject(address);
        return;
    }
    DecodeState.op += 2;
    DecodeState.imm_size_code = FP_NO_IMMEDIATE;
    cond_source = 2;
    analyse_ea(address, 0);
    put_text("FS");
    put_fp_condition();
    put_text(".B ");
    format_ea(1);
    put_char('\n');
}

void match_ftrapcc(uint32_t address)
{
    uint16_t w = code_word(0);
    unsigned operand_mode = w & 7;
    if ((w & 0xFFF8) != 0xF278 || operand_mode < 2 || operand_mode > 4 || !predicate_word()) {
        reject(address);
        return;
    }
    // Mode 2: a word operand; 3: a long; 4: none.
    unsigned operand_words = operand_mode == 4 ? 0 : operand_mode - 1;
    put_fixed_words(2 + operand_words);
    cond_source = 3;
    put_text("FTRAP");
    put_fp_condition();
    if (operand_words) {
        put_text(operand_words == 1 ? ".W #$" : ".L #$");
        put_hex16(4);
        if (operand_words == 2)
            put_hex16(6);
    }
    put_char('\n');
    next_address = address + 4 + 2 * operand_words;
}
