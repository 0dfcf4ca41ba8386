// Test programs are written in assembly and built with GNU as for m68k, so
// that what they contain is checked by a tool of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/cpu.h"

// Assembles `source` (GNU syntax, 68020 + 68881) for address `origin`;
// returns the raw bytes, empty (with a test failure) when it does not assemble.
std::vector<uint8_t> assemble(const std::string& source, uint32_t origin);

// Compiles C `source` as Debian's m68k compiler builds a program for the
// board (-m68020 -m68881 -O2, freestanding, with libgcc) for address
// `origin`; returns its image, empty (with a test failure) when it does not
// build. Its symbols are labels.
std::vector<uint8_t> compile_c(const std::string& source, uint32_t origin);

// Compiles `source` at 0x4000 and runs it from _start in supervisor mode on
// `stack`, freely, to the stop it ends in (Halted when it does not build).
CpuResult run_compiled(Cpu* cpu, const std::string& source, uint32_t stack);

// The address of `label` in the last program assembled or compiled.
uint32_t label_address(const std::string& label);

// C given as code, as text: the same C is compiled for the host and, through
// compile_c, for the board.
#define C_SOURCE_TEXT(...) C_SOURCE_STRING(__VA_ARGS__)
#define C_SOURCE_STRING(...) #__VA_ARGS__
