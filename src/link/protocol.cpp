// The host's side of the monitor conversation. Every exchange begins by
// bringing the monitor to a fresh prompt; the page and command-block
// transfers then find the monitor's '@' and move the raw bytes.
#include "src/link/protocol.h"

#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "src/disasm/disasm.h"
#include "src/drivers/link_driver.h"
#include "src/state/keys.h"
#include "src/state/screen_state.h"
#include "src/text/text.h"

uint16_t MemoryPage[256];
uint8_t StagingBuffer[256];
uint8_t RegisterArea[REGISTER_AREA_SIZE];
uint8_t* const RegisterImage = RegisterArea;
uint8_t* const CommandBlock = RegisterArea + REG_COMMAND_BLOCK;

namespace {

constexpr uint8_t CR = 0x0D;
constexpr uint8_t ESC = 27;
constexpr int LINE_SIZE = 260;   // an 80-character line; text_append wants 259 bytes of room
constexpr int PAGE_BYTES = 256;
constexpr int BLOCK_BYTES = 32;
constexpr unsigned BYTE_PAUSE_MS = 2;

char CommandLine[LINE_SIZE];

bool pc98() { return Host == HOST_PC98; }

// ESC typed since the last look; other keys are kept for the program.
bool escape_pressed() { return escape_requested(); }

void build_command(const char* prefix, uint32_t address)
{
  char digits[10];
  text_copy(CommandLine, prefix);
  hex_text(address, digits);
  text_append(CommandLine, digits);
}

// The command characters, then CR (the PC/AT build first discards the echo).
void send_command()
{
  for (const char* p = CommandLine; *p; ++p) serial_send_wait(uint8_t(*p));
  if (!pc98()) serial_flush();
  serial_send_wait(CR);
}

// Until the most recent byte received, with the buffer emptied, is '>'.
// false when abandoned with ESC.
bool wait_prompt()
{
  uint16_t last = 0;
  while (last != '>') {
    while (receive_count() > 0) {
      uint8_t byte = uint8_t(last);
      serial_receive(&byte);
      last = byte;
    }
    if (last == '>') break;
    if (escape_pressed()) return false;
  }
  return true;
}

// Until the monitor's '@', taken into the first staging byte. false on ESC.
bool wait_at_sign()
{
  StagingBuffer[0] = ' ';
  while (StagingBuffer[0] != '@') {
    serial_receive(&StagingBuffer[0]);
    if (StagingBuffer[0] == '@') break;
    if (escape_pressed()) return false;
  }
  return true;
}

void drain()
{
  uint8_t byte;
  while (receive_count() > 0) serial_receive(&byte);
}

// Command line, '@' handshake, then entries 0 to count-1 of MemoryPage, each
// byte followed by the pause. false when abandoned before the data.
bool send_block(const char* prefix, uint32_t address, int count)
{
  build_command(prefix, address);
  monitor_sync();
  send_command();
  serial_send_wait('@');
  if (!wait_at_sign()) return false;
  for (int i = 0; i < count; ++i) {
    StagingBuffer[i] = uint8_t(MemoryPage[i]);
    serial_send_wait(StagingBuffer[i]);
    delay(BYTE_PAUSE_MS);
  }
  return true;
}

// The PC-9801 build's progress mark of a page read.
void progress_mark(char mark)
{
  console_gotoxy(ScreenSize.columns - 5, ScreenSize.rows);
  console_putch(mark);
}

}  // namespace

void monitor_sync()
{
  serial_flush();
  serial_send_wait(CR);
  if (!wait_prompt()) {
    serial_send_wait('.');
    if (!pc98()) serial_flush();
    serial_send_wait(CR);
    return;
  }
  drain();
  if (!pc98()) serial_flush();
}

void monitor_wait_prompt()
{
  wait_prompt();
}

uint16_t read_page(uint32_t address)
{
  build_command("bms ", address);
  monitor_sync();
  if (pc98()) console_set_cursor(CURSOR_NONE);
  send_command();
  if (!wait_at_sign()) return ESC;
  while (receive_count() < PAGE_BYTES) {
    if (escape_pressed()) return ESC;
  }
  for (int i = 0; i < PAGE_BYTES; ++i) {
    serial_receive(&StagingBuffer[i]);
    MemoryPage[i] = StagingBuffer[i];
    if (pc98()) progress_mark('*');
  }
  if (pc98()) {
    console_set_cursor(CURSOR_SOLID);
    progress_mark(' ');
    return 0;
  }
  monitor_sync();
  return 0;
}

void write_page(uint32_t address)
{
  if (send_block("bmr ", address, PAGE_BYTES)) monitor_sync();
}

void send_command_block(uint32_t address)
{
  if (send_block("mesr ", address, BLOCK_BYTES)) monitor_sync();
}

void start_command_block(uint32_t address)
{
  send_block("mesr ", address, BLOCK_BYTES);
}

void refresh_registers()
{
  CommandBlock[3] = CMD_STORE_REGISTERS;
  for (int i = 0; i < 4; ++i) MemoryPage[i] = CommandBlock[i];
  start_command_block(COMMAND_BLOCK_ADDRESS);
  monitor_wait_prompt();
  read_page(REGISTER_SAVE_AREA);
  for (int i = 0; i < PAGE_BYTES; ++i) RegisterArea[i] = uint8_t(MemoryPage[i]);
}

uint32_t image_long(int offset)
{
  const uint8_t* p = RegisterArea + offset;
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void set_image_long(int offset, uint32_t value)
{
  uint8_t* p = RegisterArea + offset;
  p[0] = uint8_t(value >> 24);
  p[1] = uint8_t(value >> 16);
  p[2] = uint8_t(value >> 8);
  p[3] = uint8_t(value);
}

void load_code_page(uint32_t address, int offset)
{
  read_page(address);   // an abandoned read leaves the old page, which is used as it is
  for (int i = 0; i < 256; ++i) CodeWindow[offset + i] = uint8_t(MemoryPage[i]);
}

void load_window_pages(uint32_t address)
{
  load_code_page(address, 0);
  load_code_page(address + 256, 256);
}
