// Tables and shared bodies of the MC68881 recognizers (coprocessor ID 1).
#pragma once

#include <cstdint>

#include "src/disasm/fpu/fpu_chain.h"

// imm_size_code by source specifier (bits 12-10 of the command word):
// L 2, S 4, X 5, P 6, W 3, D 7, B 0 (the low byte of its word). Specifier 7
// has none.
constexpr int16_t FP_NO_IMMEDIATE = 8;  // a code that measures and prints nothing
constexpr int16_t FpFormatCode[8] = {2, 4, 5, 6, 3, 7, 0, FP_NO_IMMEDIATE};
constexpr const char* FpFormatLetter[8] = {"L", "S", "X", "P", "W", "D", "B", "P"};

// The arithmetic and transcendental operations: one row per member, in the
// order of their recognizers in the chain. X(name, mnemonic, opmode).
#define FP_GENERAL_OPS(X)             \
    X(fabs, "FABS.", 0x18)            \
    X(facos, "FACOS.", 0x1C)          \
    X(fadd, "FADD.", 0x22)            \
    X(fasin, "FASIN.", 0x0C)          \
    X(fatan, "FATAN.", 0x0A)          \
    X(fatanh, "FATANH.", 0x0D)        \
    X(fcmp, "FCMP.", 0x38)            \
    X(fcos, "FCOS.", 0x1D)            \
    X(fcosh, "FCOSH.", 0x19)          \
    X(fdiv, "FDIV.", 0x20)            \
    X(fetox, "FETOX.", 0x10)          \
    X(fetoxm1, "FETOXM1.", 0x08)      \
    X(fgetexp, "FGETEXP.", 0x1E)      \
    X(fgetman, "FGETMAN.", 0x1F)      \
    X(fint, "FINT.", 0x01)            \
    X(fintrz, "FINTRZ.", 0x03)        \
    X(flog10, "FLOG10.", 0x15)        \
    X(flog2, "FLOG2.", 0x16)          \
    X(flogn, "FLOGN.", 0x14)          \
    X(flognp1, "FLOGNP1.", 0x06)      \
    X(fmod, "FMOD.", 0x21)            \
    X(fmul, "FMUL.", 0x23)            \
    X(fneg, "FNEG.", 0x1A)            \
    X(frem, "FREM.", 0x25)            \
    X(fscale, "FSCALE.", 0x26)        \
    X(fsgldiv, "FSGLDIV.", 0x24)      \
    X(fsglmul, "FSGLMUL.", 0x27)      \
    X(fsin, "FSIN.", 0x0E)            \
    X(fsinh, "FSINH.", 0x02)          \
    X(fsqrt, "FSQRT.", 0x04)          \
    X(fsub, "FSUB.", 0x28)            \
    X(ftan, "FTAN.", 0x0F)            \
    X(ftanh, "FTANH.", 0x09)          \
    X(ftentox, "FTENTOX.", 0x12)      \
    X(ftwotox, "FTWOTOX.", 0x11)

// Steps after the match of a general operation (and of FSINCOS): measure,
// mnemonic and format letter, operands, continuation rows, line feed.
void put_fp_general(const char* mnemonic, uint32_t address);

// Constant names of the MC68881 ROM by offset 0-63 ("****" for none).
extern const char* const FmoveConstName[64];

// Control-register lists by register select (bits 12-10); 0 names none.
extern const char* const FpControlList[8];

// Predicate names by predicate number; null for the undefined ones.
extern const char* const FpCondName[64];

// Where put_fp_condition finds the predicate: 0 bits 5-0 of the first word
// (FBcc); 1, 2, 3 bits 5-0 of the second word (FDBcc, FScc, FTRAPcc).
extern int16_t cond_source;
void put_fp_condition();

// The first word of a general instruction: F200-F23F.
inline bool fp_general_word(uint16_t w) { return (w & 0xFFC0) == 0xF200; }
// Bits 15-10 of the command word = 010111: move a ROM constant.
inline bool fp_fmovecr_pattern(uint16_t command) { return (command >> 10) == 0x17; }

// "FP" and the register number.
void put_fp_register(unsigned n);
// Rows 1 .. rows - 1 of the words, with 6 spaces after row 1.
void put_fp_continuation(uint32_t address);
