// GNU binutils' m68k disassembler as an independent check: many separate
// byte buffers (slots) decoded in one run, each from its own start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BinutilsInstruction {
    uint32_t address;
    int length;            // bytes in its raw column
    std::string mnemonic;  // ".short" for a word it does not decode
    std::string operands;
};

// Decodes every slot of `slot_bytes` bytes of `data` with
// m68k-linux-gnu-as and -objdump (-m m68k:68020) and gives the first
// instruction of each slot. Returns false with a reason in `error` when the
// tools are missing or fail.
bool binutils_first_instructions(const std::vector<uint8_t>& data, size_t slot_bytes,
                                 std::vector<BinutilsInstruction>& out, std::string& error);

// The .text section of an m68k object file (m68k-linux-gnu-objcopy).
bool binutils_text_section(const std::string& object_file, std::vector<uint8_t>& bytes, std::string& error);

// Every instruction of raw bytes decoded in one stream from address 0.
bool binutils_disassemble(const std::vector<uint8_t>& bytes, std::vector<BinutilsInstruction>& out,
                          std::string& error);
