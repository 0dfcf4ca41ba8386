// The simulated board's MC68881, carried out by the board itself on the
// host's 80-bit extended arithmetic (the same format, rounding and exception
// flags): every instruction of coprocessor 1, with its own register file.
#pragma once

#include <cstdint>

struct Cpu;
struct CpuContext;

struct Fpu {
  uint8_t fp[8][12];     // FP0-FP7 in the memory format, kept as loaded
  uint32_t fpcr, fpsr, fpiar;
  bool used;             // false: the null state, since reset or a null FRESTORE
  int pending;           // vector of an enabled exception not yet reported; 0: none
  uint8_t operand[12];   // the exceptional operand an idle frame shows
};

// The state after reset: NaNs in the data registers, zero control registers.
void fpu_reset(Fpu* fpu);
void fpu_get_context(const Fpu& fpu, CpuContext* context);
void fpu_set_context(Fpu* fpu, const CpuContext& context);

// How a coprocessor instruction ended: done with the PC at `pc`, or an
// exception to take with frame `format`, stacking `pc` (and for formats 2
// and 9 the instruction's address).
struct FpuOutcome {
  int vector;             // 0: done
  int format;
  uint32_t pc;
  uint32_t fault_address; // for a bus error
};

bool fpu_instruction(uint16_t word);   // coprocessor 1's F-line words
// Whether conditional predicate `predicate` (0-31) holds for the FPSR's
// condition codes, as FBcc and FDBcc test it.
bool fpu_condition(const Fpu& fpu, int predicate);
FpuOutcome fpu_execute(Fpu* fpu, Cpu* cpu, uint32_t pc);

// What the coprocessor uses of the processor it sits beside (board/cpu.cpp).
uint32_t cpu_register(Cpu* cpu, int r);   // D0-D7 are 0-7, A0-A7 8-15 (A7 the active one)
void cpu_set_register(Cpu* cpu, int r, uint32_t value);
uint16_t cpu_status(Cpu* cpu);            // SR with its condition codes
// Data and instruction words as the processor reaches them; false, with
// `*fault` set, where there is no memory. Stores to ROM are dropped.
bool cpu_load(Cpu* cpu, uint32_t address, uint8_t* bytes, uint32_t count, uint32_t* fault);
bool cpu_store(Cpu* cpu, uint32_t address, const uint8_t* bytes, uint32_t count, uint32_t* fault);
