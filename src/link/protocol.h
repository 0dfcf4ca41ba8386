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

// Every exchange gives 0 when it completed, 27 when it was given up: ESC at
// one of its waits, the line found gone, or an earlier exchange of the same
// command given up (one ESC ends the whole command, not one of its parts).
// A command that was given up sends '.' and CR at once (the monitor's way back
// to its prompt), then nothing for a while, taking what still arrives, so that
// a monitor caught in the middle of a transfer drops it before the next
// command; the bottom row says why.
uint16_t monitor_sync();
uint16_t monitor_wait_prompt();
uint16_t read_page(uint32_t address);
uint16_t write_page(uint32_t address);
uint16_t send_command_block(uint32_t address);
uint16_t start_command_block(uint32_t address);
// Reads the registers back from the target (CMD_STORE_REGISTERS, then the page
// read of the save area) into RegisterImage; true when both completed. When
// they did not, RegisterImage keeps what it held.
bool refresh_registers();

// A fresh start: nothing given up, no program running, nothing unread.
void link_start();
// The main loop calls this before each command: the exchanges may go again,
// and a line that came back after it was gone is reported.
void link_new_command();
bool link_given_up();           // the current command was given up
// After giving up: one more exchange is wanted all the same (the registers
// once the monitor is back); its message stays.
void link_resume();
bool link_monitor_answered();   // after giving up: the monitor came back to its prompt meanwhile
// Looks at the line between keys: reports a line that went or came back, and
// takes the report of a program started with go that has stopped. Never waits.
void link_watch();

// A program started with go runs until the monitor prompts again. Once it has
// (seen by link_watch or by any exchange's wait), stop_report hands over, once,
// the monitor's last line of text before its prompt (for example
// "TRAP #15, PC 00000434"): then the registers the program left are to be read.
void note_program_started();
bool program_running();
bool stop_report(char* text, int size);
bool stop_report_waiting();
// A trace step's report the same way: the monitor's last line before its
// prompt, which it says only for a step that stopped on something (for
// example "address error 00003001, PC 00003000"). step_report is false when
// the step's monitor said nothing.
void note_step_started();
bool step_report(char* text, int size);

// A short text on the bottom row from column 45 (the link's messages).
void show_link_message(const char* text);
// The message this command showed, shown again (after its field was cleared).
void show_link_message_again();
// The bottom row's message area once a command has done its work there: its
// own message shown again, else blank, so that what an earlier command (or a
// stopped program) left there does not stand beside the new values.
void renew_link_message();

// Big-endian access to RegisterImage and CommandBlock fields.
uint32_t image_long(int offset);
void set_image_long(int offset, uint32_t value);

// CodeWindow loading: read_page of the address and the low bytes of the 256
// MemoryPage entries copied into CodeWindow from byte offset on. A read that
// did not complete leaves those bytes marked unread (code_page_read false),
// never the old buffer shown as memory.
uint16_t load_code_page(uint32_t address, int offset);
// Both pages of a disassembly window: address into bytes 0-255, address+256
// into bytes 256-511.
void load_window_pages(uint32_t address);
// Whether CodeWindow byte offset holds target memory that was read (bytes
// past the two pages are zero by design and count as read).
bool code_byte_read(int offset);
