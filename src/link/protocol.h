// The host's side of the conversation with the target monitor: command
// lines, prompt synchronisation and the three block transfers.
#pragma once

#include <cstdint>

constexpr uint32_t REGISTER_SAVE_AREA = 0x8005C;
constexpr uint32_t COMMAND_BLOCK_ADDRESS = 0x80F8C;

enum CommandCode : uint8_t {
  CMD_SET_BYTE = 1,
  CMD_FILL = 2,
  CMD_GO = 3,
  CMD_TRACE = 4,
  CMD_JUMP = 5,
  CMD_LOAD_REGISTERS = 6,
  CMD_STORE_REGISTERS = 7,
};

// Offsets into the register area (big-endian values, as in target memory).
enum RegisterOffset {
  REG_D0 = 0, REG_A0 = 32, REG_PC = 64, REG_SR = 68,
  REG_MSP = 72, REG_USP = 76, REG_ISP = 80, REG_VBR = 84,
  REG_SFC = 88, REG_DFC = 92, REG_CACR = 96, REG_CAAR = 100,
  REG_FP0 = 104, REG_FPCR = 200, REG_FPSR = 204, REG_FPIAR = 208,
  REG_BP0 = 212, REG_COMMAND_BLOCK = 244,
};
constexpr int REGISTER_AREA_SIZE = 276;   // 244 bytes of registers, then the 32-byte command block

extern uint16_t MemoryPage[256];
extern uint8_t StagingBuffer[256];
extern uint8_t RegisterArea[REGISTER_AREA_SIZE];
extern uint8_t* const RegisterImage;   // RegisterArea + 0
extern uint8_t* const CommandBlock;    // RegisterArea + 244

void monitor_sync();
void monitor_wait_prompt();
uint16_t read_page(uint32_t address);  // 27 when abandoned with ESC
void write_page(uint32_t address);
void send_command_block(uint32_t address);
void start_command_block(uint32_t address);
void refresh_registers();

// Big-endian access to RegisterImage and CommandBlock fields.
uint32_t image_long(int offset);
void set_image_long(int offset, uint32_t value);

// CodeWindow loading: read_page of the address and the low bytes of the 256
// MemoryPage entries copied into CodeWindow from byte offset on.
void load_code_page(uint32_t address, int offset);
// Both pages of a disassembly window: address into bytes 0-255, address+256
// into bytes 256-511.
void load_window_pages(uint32_t address);
