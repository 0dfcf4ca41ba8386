// GNU binutils' m68k disassembler as an independent check: many separate
// byte buffers (slots) decoded in one run, each from its own start.
#pragma once

#include <cstdint>
#include <functional>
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

// The text section of an m68k library (libc6-m68k-cross) and its
// instructions as binutils decodes them in one stream.
bool binutils_library_text(const std::string& library, std::vector<uint8_t>& bytes,
                           std::vector<BinutilsInstruction>& out, std::string& error);

// Words as the target stores them, high byte first.
std::vector<uint8_t> big_endian_bytes(const uint16_t* words, size_t count);

// The words at `offset` of `bytes`, zeros past their end.
std::vector<uint16_t> words_at(const std::vector<uint8_t>& bytes, uint32_t offset, size_t count);

// Walks one stream decoded from address 0 by both disassemblers: `length_at`
// decodes ours at an offset and gives its length; `visit` is called with
// binutils' instruction wherever both stand at the same address (after the
// decoding of ours at that address).
void walk_common_starts(size_t size, const std::vector<BinutilsInstruction>& theirs,
                        const std::function<int(uint32_t)>& length_at,
                        const std::function<void(const BinutilsInstruction&)>& visit);

// Every instruction of raw bytes decoded in one stream from address 0.
bool binutils_disassemble(const std::vector<uint8_t>& bytes, std::vector<BinutilsInstruction>& out,
                          std::string& error);
