#include "src/link/memory_set.h"

#include "platform/console/console.h"
#include "src/link/protocol.h"
#include "src/state/paint.h"
#include "src/state/screen_state.h"

namespace {

constexpr int DIALOG_COLUMN = 45;
constexpr int KEY_CR = '\r';
constexpr int KEY_ESC = 0x1B;

constexpr DialogLook PcatDialog = {0x8F, 0x1F, 0xE6, 0x4F};
constexpr DialogLook Pc98Dialog = {0x07, 0x201, 0x206, 0x204};

// memory set: the address prompt at column 45, the byte entry at column 62.
constexpr int ADDRESS_VALUE_COLUMN = 54;
constexpr int DATA_COLUMN = 62;
constexpr int DATA_VALUE_COLUMN = 68;
constexpr int SET_WIDTH = 26;
// fill memory: three rows, values at column 55.
constexpr int FILL_VALUE_COLUMN = 55;
constexpr int FILL_WIDTH = 24;

void clear_rows(int first, int last, int width)
{
  for (int row = first; row <= last; ++row)
    write_blanks(DIALOG_COLUMN, row, dialog_look().blank, width);
}

int hex_digit(int c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int read_char()
{
  char c = 0;
  console_scanf("%c", &c);
  return uint8_t(c);
}

void show_address_row(int row, uint32_t address)
{
  write_at(DIALOG_COLUMN, row, dialog_look().label, " address ");
  console_set_attribute(dialog_look().blank);
  console_printf("%8lx", (unsigned long)address);
}

void show_data_label(int row, unsigned attribute)
{
  write_at(DATA_COLUMN, row, attribute, " data ");
  write_blanks_here(dialog_look().blank, 3);
}

// One byte typed as two hexadecimal digits, or one digit and CR. A CR typed
// first is swallowed once: it is the one that ended the address entry. A
// character that is no hexadecimal digit beeps and the byte is asked for
// again. false on ESC or an empty entry.
bool read_byte_entry(int row, uint8_t* value)
{
  for (;;) {
    show_data_label(row, dialog_look().value_label);
    console_gotoxy(DATA_VALUE_COLUMN, row);
    int first = read_char();
    if (first == KEY_CR) first = read_char();
    if (first == KEY_ESC || first == KEY_CR) return false;
    if (hex_digit(first) < 0) {
      console_beep();
      continue;
    }
    int second = read_char();
    if (second == KEY_ESC) return false;
    if (second == KEY_CR) {
      second = first;
      first = '0';
    } else if (hex_digit(second) < 0) {
      console_beep();
      continue;
    }
    *value = uint8_t(hex_digit(first) * 16 + hex_digit(second));
    return true;
  }
}

// Stores one byte through the monitor and reads it back; a byte that did not
// stick (ROM, no memory there) is shown as found, under a red label.
void set_and_verify(int row, uint32_t address, uint8_t value)
{
  set_image_long(REG_COMMAND_BLOCK + 4, address);
  set_image_long(REG_COMMAND_BLOCK + 8, value);
  stage_command_block(CMD_SET_BYTE);
  send_command_block(COMMAND_BLOCK_ADDRESS);

  read_page(address);
  uint8_t found = uint8_t(MemoryPage[0]);
  if (found != value) {
    console_beep();
    show_data_label(row, dialog_look().refused);
    console_gotoxy(DATA_VALUE_COLUMN, row);
    console_printf("%2x", found);
  }
}

// A "%8lx" entry at a position; false when no number was typed.
bool read_address(int column, int row, uint32_t* address)
{
  unsigned long value = 0;
  console_gotoxy(column, row);
  if (console_scanf("%8lx", &value) != 1) return false;
  *address = uint32_t(value);
  return true;
}

}  // namespace

const DialogLook& dialog_look() { return for_host(PcatDialog, Pc98Dialog); }

void stage_command_block(uint8_t code)
{
  CommandBlock[3] = code;
  for (int i = 0; i < 32; ++i) MemoryPage[i] = CommandBlock[i];
}

void memory_set()
{
  const int rows = ScreenSize.rows;
  const int top = rows >= 37 ? 26 : 1;
  clear_rows(top, rows - 1, SET_WIDTH);
  write_at(DIALOG_COLUMN, top, dialog_look().label, " address ");
  write_blanks_here(dialog_look().blank, 8);

  uint32_t address = 0;
  // A start address that is no number starts nothing.
  if (read_address(ADDRESS_VALUE_COLUMN, top, &address)) {
    int line = 0;
    uint8_t value = 0;
    while (read_byte_entry(top + line, &value)) {
      set_and_verify(top + line, address, value);
      line = line > rows - top - 2 ? 0 : line + 1;
      ++address;
      show_address_row(top + line, address);
    }
  }
  console_beep();
  clear_rows(top, rows - 1, SET_WIDTH);
}

void fill_memory()
{
  const DialogLook& look = dialog_look();
  const int top = ScreenSize.rows >= 28 ? 26 : 20;
  clear_rows(top, top + 2, FILL_WIDTH);

  struct Field {
    const char* label;
    unsigned attribute;
    int blanks;
  };
  const Field fields[3] = {
      {"address 1 ", look.label, 8}, {"address 2 ", look.label, 8}, {"fill data ", look.value_label, 2}};
  uint32_t values[3] = {0, 0, 0};
  bool typed = true;
  for (int i = 0; i < 3 && typed; ++i) {
    write_at(DIALOG_COLUMN, top + i, fields[i].attribute, fields[i].label);
    write_blanks_here(look.blank, fields[i].blanks);
    if (i < 2) {
      typed = read_address(FILL_VALUE_COLUMN, top + i, &values[i]);
    } else {
      unsigned fill = 0;
      console_gotoxy(FILL_VALUE_COLUMN, top + i);
      typed = console_scanf("%x", &fill) == 1;
      values[i] = fill & 0xFFFF;
    }
  }

  // A value that is no number fills nothing.
  if (typed) {
    set_image_long(REG_COMMAND_BLOCK + 4, values[0]);
    set_image_long(REG_COMMAND_BLOCK + 8, values[1]);
    set_image_long(REG_COMMAND_BLOCK + 12, values[2]);
    stage_command_block(CMD_FILL);
    send_command_block(COMMAND_BLOCK_ADDRESS);
  } else {
    console_beep();
  }
  clear_rows(top, top + 2, FILL_WIDTH);
}
