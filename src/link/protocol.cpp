// The host's side of the monitor conversation. Every exchange begins by
// bringing the monitor to a fresh prompt; the page and command-block
// transfers then find the monitor's '@' and move the raw bytes.
#include "src/link/protocol.h"

#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "src/disasm/disasm.h"
#include "src/drivers/link_driver.h"
#include "src/state/keys.h"
#include "src/state/paint.h"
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

// A wait that has heard nothing from the monitor for this long says so.
constexpr uint32_t NOTICE_AFTER_MS = 1000;
// After giving up: nothing sent for this long, longer than the monitor waits
// for the next byte of a transfer before it drops it (250 ms on the board).
constexpr uint32_t QUIET_AFTER_GIVING_UP_MS = 500;
constexpr int MESSAGE_COLUMN = 45;
constexpr int MESSAGE_WIDTH = 35;   // to column 79: a text in the last cell would scroll the screen
constexpr int REPORT_SIZE = 36;

// ---- messages (Shift-JIS) ----
// タ−ゲットが応答しません Esc で中止
constexpr const char* MSG_NOT_ANSWERING =
    "\x83^\x81|\x83Q\x83" "b\x83g\x82\xaa\x89\x9e\x93\x9a\x82\xb5\x82\xdc\x82\xb9\x82\xf1 Esc \x82\xc5\x92\x86\x8e~";
// タ−ゲットが応答しませんでした
constexpr const char* MSG_NO_ANSWER =
    "\x83^\x81|\x83Q\x83" "b\x83g\x82\xaa\x89\x9e\x93\x9a\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd";
// 中止しました
constexpr const char* MSG_GIVEN_UP = "\x92\x86\x8e~\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// 回線が切れています
constexpr const char* MSG_LINE_GONE = "\x89\xf1\x90\xfc\x82\xaa\x90\xd8\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7";
// 回線が戻りました
constexpr const char* MSG_LINE_BACK = "\x89\xf1\x90\xfc\x82\xaa\x96\xdf\x82\xe8\x82\xdc\x82\xb5\x82\xbd";

struct MessageColours {
  unsigned text, blank;
};
constexpr MessageColours MessagePcat = {0x4F, 0x8F};
constexpr MessageColours MessagePc98 = {0x204, 0x07};

char CommandLine[LINE_SIZE];
char ShownMessage[REPORT_SIZE + 8];   // shown during this command

bool GivenUp = false;           // the current command was given up
bool MonitorAnswered = false;   // ... and the monitor was back at its prompt afterwards
bool LineDown = false;          // the line was found gone, and said so
bool ProgramRunning = false;    // started with go, its prompt not seen yet
bool StopSeen = false;
uint16_t WatchLast = 0;         // link_watch's last byte while a program runs
uint32_t BytesTaken = 0;
char StopText[REPORT_SIZE];
char TextLine[REPORT_SIZE];     // the monitor's line of text being received
char LastTextLine[REPORT_SIZE];
bool StepReporting = false;     // a trace step's text is kept as a running program's
int TextLength = 0;
bool CodePageUnread[2];

bool pc98() { return Host == HOST_PC98; }

// ESC typed since the last look; other keys are kept for the program.
bool escape_pressed() { return escape_requested(); }

// While a program runs, what the monitor prints is kept a line at a time, so
// that the line before its prompt can be shown.
void collect_text(uint8_t byte)
{
  if (byte == CR || byte == 0x0A) {
    // A prompt the monitor gave on the way is no report.
    if (TextLength > 0 && TextLine[TextLength - 1] != '>') text_copy(LastTextLine, TextLine);
    TextLength = 0;
    TextLine[0] = 0;
  } else if (byte >= 0x20 && byte < 0x7F && TextLength < REPORT_SIZE - 1) {
    TextLine[TextLength++] = char(byte);
    TextLine[TextLength] = 0;
  }
}

// Every byte taken from the monitor passes here: it is a sign of life.
bool take_byte(uint8_t* byte)
{
  if (receive_count() == 0) return false;
  serial_receive(byte);
  ++BytesTaken;
  if (ProgramRunning || StepReporting) collect_text(*byte);
  return true;
}

void program_stopped()
{
  ProgramRunning = false;
  StopSeen = true;
  text_copy(StopText, LastTextLine);
}

void line_gone()
{
  GivenUp = true;
  MonitorAnswered = false;
  LineDown = true;
  show_link_message(MSG_LINE_GONE);
}

// ESC at a wait: the monitor is sent back to its prompt at once, then left
// alone long enough to drop a transfer it may be in the middle of; what
// arrives meanwhile is taken, and tells whether it came back.
void give_up()
{
  GivenUp = true;
  // No flush between the two: what the monitor says as it stops a program is
  // its report, taken in the quiet time below.
  serial_send_wait('.');
  serial_send_wait(CR);
  uint8_t last = 0;
  const uint32_t start = clock_ms();
  while (clock_ms() - start < QUIET_AFTER_GIVING_UP_MS && serial_line_up()) {
    uint8_t byte;
    while (take_byte(&byte)) last = byte;
  }
  MonitorAnswered = last == '>' && receive_count() == 0;
  if (MonitorAnswered && ProgramRunning) program_stopped();
  show_link_message(MonitorAnswered ? MSG_GIVEN_UP : MSG_NO_ANSWER);
}

void clear_link_message()
{
  ShownMessage[0] = 0;
  const MessageColours& c = for_host(MessagePcat, MessagePc98);
  int column = 0, row = 0;
  console_where(&column, &row);
  const unsigned attribute = console_attribute();
  write_blanks(MESSAGE_COLUMN, ScreenSize.rows, c.blank, MESSAGE_WIDTH);
  console_gotoxy(column, row);
  console_set_attribute(attribute);
}

// The one wait for the monitor: until arrived() says so. ESC gives the
// command up, and so does the line found gone; a monitor silent for about a
// second is reported on the bottom row until it speaks again.
bool wait_for(bool (*arrived)())
{
  if (GivenUp) return false;
  uint32_t silent_since = clock_ms();
  uint32_t taken = BytesTaken;
  unsigned waiting = receive_count();
  bool noticed = false;
  for (;;) {
    if (!serial_line_up()) {
      line_gone();
      return false;
    }
    if (arrived()) break;
    if (escape_pressed()) {
      give_up();
      return false;
    }
    const unsigned count = receive_count();
    if (taken != BytesTaken || count != waiting) {
      taken = BytesTaken;
      waiting = count;
      silent_since = clock_ms();
      if (noticed) clear_link_message();
      noticed = false;
    } else if (!noticed && clock_ms() - silent_since >= NOTICE_AFTER_MS) {
      show_link_message(MSG_NOT_ANSWERING);
      noticed = true;
    }
  }
  if (noticed) clear_link_message();
  return true;
}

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

// The most recent byte received, with the buffer emptied, is '>'.
uint16_t PromptLast = 0;
bool prompt_arrived()
{
  uint8_t byte;
  while (take_byte(&byte)) PromptLast = byte;
  return PromptLast == '>';
}

bool wait_prompt()
{
  PromptLast = 0;
  if (!wait_for(prompt_arrived)) return false;
  if (ProgramRunning) program_stopped();
  return true;
}

// The monitor's '@', taken into the first staging byte; the bytes after it stay waiting.
bool at_sign_arrived()
{
  while (take_byte(&StagingBuffer[0]))
    if (StagingBuffer[0] == '@') return true;
  return false;
}

bool wait_at_sign()
{
  StagingBuffer[0] = ' ';
  return wait_for(at_sign_arrived);
}

bool page_arrived() { return receive_count() >= PAGE_BYTES; }

void drain()
{
  uint8_t byte;
  while (take_byte(&byte)) {
  }
}

// Command line, '@' handshake, then entries 0 to count-1 of MemoryPage, each
// byte followed by the pause where the far end needs it. 27 when given up
// before the data.
uint16_t send_block(const char* prefix, uint32_t address, int count)
{
  build_command(prefix, address);
  if (monitor_sync() != 0) return ESC;
  send_command();
  serial_send_wait('@');
  if (!wait_at_sign()) return ESC;
  const bool paced = serial_paced();
  for (int i = 0; i < count; ++i) {
    StagingBuffer[i] = uint8_t(MemoryPage[i]);
    serial_send_wait(StagingBuffer[i]);
    if (paced) delay(BYTE_PAUSE_MS);
  }
  return 0;
}

// The PC-9801 build's progress mark of a page read. The cursor goes back
// where it was, so that the text of whoever called the read goes on there.
void progress_mark(char mark)
{
  int column = 0, row = 0;
  console_where(&column, &row);
  console_gotoxy(ScreenSize.columns - 5, ScreenSize.rows);
  console_putch(mark);
  console_gotoxy(column, row);
}

}  // namespace

void show_link_message_again()
{
  if (ShownMessage[0]) show_link_message(ShownMessage);
}

void renew_link_message()
{
  if (ShownMessage[0]) show_link_message(ShownMessage);
  else clear_link_message();
}

void show_link_message(const char* text)
{
  if (text != ShownMessage) text_copy(ShownMessage, text);
  const MessageColours& c = for_host(MessagePcat, MessagePc98);
  int column = 0, row = 0;
  console_where(&column, &row);
  const unsigned attribute = console_attribute();
  write_blanks(MESSAGE_COLUMN, ScreenSize.rows, c.blank, MESSAGE_WIDTH);
  write_cut(MESSAGE_COLUMN, ScreenSize.rows, c.text, text, MESSAGE_WIDTH);
  console_gotoxy(column, row);
  console_set_attribute(attribute);
}

uint16_t monitor_sync()
{
  if (GivenUp) return ESC;
  serial_flush();
  serial_send_wait(CR);
  if (!wait_prompt()) return ESC;
  drain();
  if (!pc98()) serial_flush();
  return 0;
}

uint16_t monitor_wait_prompt()
{
  return wait_prompt() ? 0 : ESC;
}

uint16_t read_page(uint32_t address)
{
  build_command("bms ", address);
  if (monitor_sync() != 0) return ESC;
  if (pc98()) console_set_cursor(CURSOR_NONE);
  send_command();
  if (!wait_at_sign() || !wait_for(page_arrived)) return ESC;
  for (int i = 0; i < PAGE_BYTES; ++i) {
    serial_receive(&StagingBuffer[i]);
    MemoryPage[i] = StagingBuffer[i];
    if (pc98()) progress_mark('*');
  }
  BytesTaken += PAGE_BYTES;
  if (pc98()) {
    console_set_cursor(CURSOR_SOLID);
    progress_mark(' ');
    return 0;
  }
  return monitor_sync();
}

uint16_t write_page(uint32_t address)
{
  if (send_block("bmr ", address, PAGE_BYTES) != 0) return ESC;
  return monitor_sync();
}

uint16_t send_command_block(uint32_t address)
{
  if (send_block("mesr ", address, BLOCK_BYTES) != 0) return ESC;
  return monitor_sync();
}

uint16_t start_command_block(uint32_t address)
{
  return send_block("mesr ", address, BLOCK_BYTES);
}

bool refresh_registers()
{
  CommandBlock[3] = CMD_STORE_REGISTERS;
  for (int i = 0; i < 4; ++i) MemoryPage[i] = CommandBlock[i];
  if (start_command_block(COMMAND_BLOCK_ADDRESS) != 0) return false;
  if (monitor_wait_prompt() != 0) return false;
  if (read_page(REGISTER_SAVE_AREA) != 0) return false;
  for (int i = 0; i < PAGE_BYTES; ++i) RegisterArea[i] = uint8_t(MemoryPage[i]);
  return true;
}

void link_start()
{
  LineDown = ProgramRunning = StopSeen = false;
  CodePageUnread[0] = CodePageUnread[1] = false;
  link_new_command();
}

void link_new_command()
{
  ShownMessage[0] = 0;
  GivenUp = false;
  MonitorAnswered = false;
  link_watch();
}

bool link_given_up() { return GivenUp; }

void link_resume()
{
  GivenUp = false;
  MonitorAnswered = false;
}
bool link_monitor_answered() { return MonitorAnswered; }

void link_watch()
{
  const bool up = serial_line_up();
  if (up == LineDown) {
    LineDown = !up;
    show_link_message(up ? MSG_LINE_BACK : MSG_LINE_GONE);
  }
  if (!ProgramRunning || !up) return;
  uint8_t byte;
  while (take_byte(&byte)) WatchLast = byte;
  if (WatchLast == '>') program_stopped();
}

void forget_text()
{
  TextLength = 0;
  TextLine[0] = LastTextLine[0] = 0;
}

void note_program_started()
{
  ProgramRunning = true;
  StopSeen = false;
  WatchLast = 0;
  forget_text();
}

void note_step_started()
{
  StepReporting = true;
  forget_text();
}

bool program_running() { return ProgramRunning; }
bool stop_report_waiting() { return StopSeen; }

// A report cut to the caller's buffer; false for none.
bool copy_report(const char* report, char* text, int size)
{
  int i = 0;
  for (; i < size - 1 && report[i]; ++i) text[i] = report[i];
  text[i] = 0;
  return i > 0;
}

bool stop_report(char* text, int size)
{
  if (!StopSeen) return false;
  StopSeen = false;
  copy_report(StopText, text, size);
  return true;
}

bool step_report(char* text, int size)
{
  StepReporting = false;
  return copy_report(LastTextLine, text, size);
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

uint16_t load_code_page(uint32_t address, int offset)
{
  const uint16_t result = read_page(address);
  if (offset / 256 < 2) CodePageUnread[offset / 256] = result != 0;
  if (result == 0)
    for (int i = 0; i < 256; ++i) CodeWindow[offset + i] = uint8_t(MemoryPage[i]);
  return result;
}

void load_window_pages(uint32_t address)
{
  load_code_page(address, 0);
  load_code_page(address + 256, 256);
}

bool code_byte_read(int offset)
{
  return offset < 0 || offset >= 512 || !CodePageUnread[offset / 256];
}
