// MC68881 general instructions: the arithmetic and transcendental
// operations, FSINCOS, FTST, FMOVE to and from memory, FMOVE between
// registers and FMOVECR.
#include "src/disasm/disasm.h"
#include "src/disasm/ea/ea.h"
#include "src/disasm/fpu/fpu.h"

namespace {

uint16_t command_word() { return code_word(2); }

// The words of a two-word instruction that measures itself.
void put_two_words() { put_fixed_words(2); }

bool source_is_ea(uint16_t command) { return command & 0x4000; }
unsigned source_specifier(uint16_t command) { return (command >> 10) & 7; }
unsigned destination_register(uint16_t command) { return (command >> 7) & 7; }

// Opclass 000 (register to register) or 010 (effective address to
// register), outside the FMOVECR pattern.
bool general_command(uint16_t command)
{
    return (command & 0xA000) == 0 && !fp_fmovecr_pattern(command);
}

bool general_op_matches(uint8_t opmode)
{
    uint16_t command = command_word();
    return fp_general_word(code_word(0)) && general_command(command) &&
           (command & 0x7F) == opmode;
}

void general_member(const char* mnemonic, uint8_t opmode, uint32_t address)
{
    if (!general_op_matches(opmode)) {
        next_address = address;
        return;
    }
    put_fp_general(mnemonic, address);
}

// Shared by the general operations and FSINCOS, whose destination is the
// pair FPc:FPs, cosine (bits 2-0) first, and whose source is always written.
// A register-to-register operation evaluates no effective address: its two
// words are the whole instruction, whatever bits 5-0 of the first word hold.
void put_general(const char* mnemonic, uint32_t address, bool sincos)
{
    uint16_t command = command_word();
    bool from_ea = source_is_ea(command);
    unsigned source = source_specifier(command);
    unsigned destination = destination_register(command);
    if (from_ea) {
        DecodeState.op += 2;
        DecodeState.imm_size_code = FpFormatCode[source];
        analyse_ea(address, 0);
    } else {
        put_two_words();
        next_address = address + 4;
    }
    put_text(mnemonic);
    put_text(from_ea ? FpFormatLetter[source] : "X");
    put_char(' ');
    if (from_ea) {
        format_ea(1);
        put_char(',');
    } else if (sincos || source != destination) {
        put_fp_register(source);
        put_char(',');
    }
    if (sincos) {
        put_fp_register(command & 7);
        put_char(':');
    }
    put_fp_register(destination);
    if (from_ea)
        put_fp_continuation(address);
    put_char('\n');
}

}  // namespace

void put_fp_register(unsigned n)
{
    put_text("FP");
    put_dec(int16_t(n));
}

void put_fp_continuation(uint32_t address)
{
    for (int16_t row = 1; row < DecodeState.rows; ++row) {
        analyse_ea(address, row);
        if (row == 1)
            put_text("      ");
    }
}

void put_fp_general(const char* mnemonic, uint32_t address)
{
    put_general(mnemonic, address, false);
}

#define FP_GENERAL_MATCHER(name, mnemonic, opmode) \
    void match_##name(uint32_t address) { general_member(mnemonic, opmode, address); }
FP_GENERAL_OPS(FP_GENERAL_MATCHER)
#undef FP_GENERAL_MATCHER

void match_fsincos(uint32_t address)
{
    uint16_t command = command_word();
    if (!fp_general_word(code_word(0)) || !general_command(command) || (command & 0x78) != 0x30) {
        next_address = address;
        return;
    }
    put_general("FSINCOS.", address, true);
}

void match_ftst(uint32_t address)
{
    uint16_t command = command_word();
    bool matches = fp_general_word(code_word(0)) && (command & 0xA000) == 0 &&
                   (command & 0x7F) == 0x3A &&
                   !(source_is_ea(command) && source_specifier(command) == 7);
    if (!matches) {
        next_address = address;
        return;
    }
    if (!source_is_ea(command)) {
        // Register form: two words, the effective-address field not looked at.
        put_two_words();
        put_text("FTST.X ");
        put_fp_register(source_specifier(command));
        put_char('\n');
        next_address = address + 4;
        return;
    }
    DecodeState.op += 2;
    DecodeState.imm_size_code = FpFormatCode[source_specifier(command)];
    analyse_ea(address, 0);
    put_text("FTST.");
    put_text(FpFormatLetter[source_specifier(command)]);
    put_char(' ');
    format_ea(1);
    put_char('\n');
}

void match_fmove(uint32_t address)
{
    uint16_t w = code_word(0);
    uint16_t command = command_word();
    unsigned opclass = command >> 13;
    bool to_memory = opclass == 3;
    // A register-to-memory move cannot have an immediate destination.
    bool matches = fp_general_word(w) && !fp_fmovecr_pattern(command) &&
                   ((opclass == 2 && (command & 0x7F) == 0) ||
                    (to_memory && (w & 0x3F) != 0x3C));
    if (!matches) {
        next_address = address;
        return;
    }
    unsigned specifier = source_specifier(command);
    DecodeState.op += 2;
    DecodeState.imm_size_code = FpFormatCode[specifier];
    analyse_ea(address, 0);
    put_text("FMOVE.");
    put_text(FpFormatLetter[specifier]);
    put_char(' ');
    if (to_memory) {
        put_fp_register(destination_register(command));
        put_char(',');
        format_ea(1);
        if (specifier == 3) {
            // Static k-factor: a 7-bit two's complement number.
            put_text("{#");
            unsigned k = command & 0x7F;
            if (k & 0x40) {
                put_char('-');
                put_dec(int16_t(64 - (k & 0x3F)));
            } else {
                put_dec(int16_t(k));
            }
            put_char('}');
        } else if (specifier == 7) {
            put_text("{D");
            put_dec(int16_t((command >> 4) & 7));
            put_char('}');
        }
    } else {
        format_ea(1);
        put_char(',');
        put_fp_register(destination_register(command));
    }
    put_fp_continuation(address);
    put_char('\n');
}

// FMOVE.X FPm,FPn: the coprocessor's own encoding, first word F200 and a
// command word of opclass 000 with opmode 00. No other recognizer takes
// opmode 00 in opclass 000.
void match_fmove_registers(uint32_t address)
{
    uint16_t command = command_word();
    if (code_word(0) != 0xF200 || (command & 0xE07F) != 0) {
        next_address = address;
        return;
    }
    put_two_words();
    put_text("FMOVE.X ");
    put_fp_register(source_specifier(command));
    put_char(',');
    put_fp_register(destination_register(command));
    put_char('\n');
    next_address = address + 4;
}

const char* const FmoveConstName[64] = {
    "pai",     "****",    "****",    "****",     "****",     "****",     "****",    "****",
    "****",    "****",    "****",    "log10(2)", "e",        "log2(e)",  "log10(e)", "0.0",
    "****",    "****",    "****",    "****",     "****",     "****",     "****",    "****",
    "****",    "****",    "****",    "****",     "****",     "****",     "****",    "****",
    "****",    "****",    "****",    "****",     "****",     "****",     "****",    "****",
    "****",    "****",    "****",    "****",     "****",     "****",     "****",    "****",
    "ln(2)",   "ln(10)",  "10^0",    "10^1",     "10^2",     "10^4",     "10^8",    "10^16",
    "10^32",   "10^64",   "10^128",  "10^256",   "10^512",   "10^1024",  "10^2048", "10^4096",
};

void match_fmovecr(uint32_t address)
{
    uint16_t command = command_word();
    if (code_word(0) != 0xF200 || !fp_fmovecr_pattern(command)) {
        next_address = address;
        return;
    }
    put_two_words();
    put_text("FMOVECR.X ");
    unsigned offset = command & 0x7F;
    put_text(offset & 0x40 ? "****" : FmoveConstName[offset]);
    put_char(',');
    put_fp_register(destination_register(command));
    put_char('\n');
    next_address = address + 4;
}
