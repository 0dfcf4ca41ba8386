// What the board's own instructions use of the processor: registers, memory
// as the processor reaches it, and the 68020's effective addresses.
#pragma once

#include <cstdint>

struct Cpu;

// D0-D7 are 0-7, A0-A7 8-15 (A7 the active one).
uint32_t cpu_register(Cpu* cpu, int r);
void cpu_set_register(Cpu* cpu, int r, uint32_t value);
uint16_t cpu_status(Cpu* cpu);              // SR with its condition codes
void cpu_set_status(Cpu* cpu, uint16_t sr); // switches A7 to the new mode's stack
// Data and instruction bytes as the processor reaches them; false, with
// `*fault` set and the access kept for the bus error frame, where there is no
// memory. Stores to ROM are dropped.
bool cpu_load(Cpu* cpu, uint32_t address, uint8_t* bytes, uint32_t count, uint32_t* fault);
bool cpu_store(Cpu* cpu, uint32_t address, const uint8_t* bytes, uint32_t count, uint32_t* fault);

enum class EaKind { Invalid, DataRegister, AddressRegister, Memory, Immediate };

struct Ea {
  EaKind kind = EaKind::Invalid;
  int reg = 0;              // the register kinds: 0-15
  uint32_t address = 0;     // Memory, Immediate: where the operand is
  uint32_t end = 0;         // just past the extension words
  int update = -1;          // (An)+ and -(An): the register they change
  uint32_t update_value = 0;
};

// Effective address `mode`/`reg` of an operand of `size` bytes whose
// extension words start at `at`. False (with `*fault`) when a memory
// indirect pointer is not there.
bool ea_decode(Cpu* cpu, int mode, int reg, int size, uint32_t at, Ea* ea, uint32_t* fault);
bool ea_read(Cpu* cpu, const Ea& ea, int size, uint32_t* value, uint32_t* fault);
bool ea_write(Cpu* cpu, const Ea& ea, int size, uint32_t value, uint32_t* fault);
void ea_commit(Cpu* cpu, const Ea& ea);   // the address register change of (An)+ and -(An)
// Control addressing: (An), (d16,An), indexed, absolute and PC-relative.
bool ea_is_control(int mode, int reg);

// How an instruction carried out by the board ended: done with the PC at
// `next`, or exception `vector` with frame `format` stacking `next`.
struct Outcome {
  int vector;
  int format;
  uint32_t next;
};

// The integer instructions the model gets wrong or lacks, carried out here:
// signed division (the model's host division traps on the one overflowing
// quotient), CHK2/CMP2, PACK/UNPK, writes of SR (privilege changes take
// effect at the next instruction), and CALLM/RTM (illegal on this board).
bool integer_special(uint16_t word, uint16_t next);   // the instruction's first two words
Outcome integer_execute(Cpu* cpu, uint32_t pc);
