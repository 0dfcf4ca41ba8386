#include "src/link/memory_set.h"

#include "platform/console/console.h"
#include "src/link/protocol.h"
#include "src/state/paint.h"
#include "src/state/keys.h"
#include "src/state/screen_state.h"
#include "src/state/value_entry.h"

namespace {

constexpr int DIALOG_COLUMN = 45;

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

// One byte typed as two hexadecimal digits, or one digit and Enter;
// Backspace takes the first digit back. A key that is no hexadecimal digit
// beeps and the byte is asked for again. false on ESC or an empty entry.
bool read_byte_entry(int row, uint8_t* value)
{
  int digits[2];
  int n = 0;
  show_data_label(row, dialog_look().value_label);
  for (;;) {
    console_gotoxy(DATA_VALUE_COLUMN + n, row);
    KeyPress key = read_keypress();
    int c = key.second >= 0 ? -1 : key.code;   // an extended key or a double-byte character is no digit
    if (c == KEY_ESC) take_rest_of_function_key();
    if (c == KEY_ESC || (c == KEY_ENTER && n == 0)) return false;
    if (c == KEY_BACKSPACE && n == 1) {
      n = 0;
      write_blanks(DATA_VALUE_COLUMN, row, dialog_look().blank, 1);
      continue;
    }
    if (c == KEY_ENTER) {   // the single digit typed first
      *value = uint8_t(digits[0]);
      return true;
    }
    if (hex_digit(c) < 0) {
      console_beep();
      n = 0;
      show_data_label(row, dialog_look().value_label);
      continue;
    }
    digits[n++] = hex_digit(c);
    console_set_attribute(dialog_look().blank);
    console_putch(c);
    if (n == 2) {
      *value = uint8_t(digits[0] * 16 + digits[1]);
      return true;
    }
  }
}

// Stores one byte through the monitor and reads it back; a byte that did not
// stick (ROM, no memory there) is shown as found, under a red label. false
// when the exchanges were given up: nothing read back is shown.
bool set_and_verify(int row, uint32_t address, uint8_t value)
{
  set_image_long(REG_COMMAND_BLOCK + 4, address);
  set_image_long(REG_COMMAND_BLOCK + 8, value);
  stage_command_block(CMD_SET_BYTE);
  if (send_command_block(COMMAND_BLOCK_ADDRESS) != 0 || read_page(address) != 0) return false;
  uint8_t found = uint8_t(MemoryPage[0]);
  if (found != value) {
    console_beep();
    show_data_label(row, dialog_look().refused);
    console_gotoxy(DATA_VALUE_COLUMN, row);
    console_printf("%2x", found);
  }
  return true;
}

// An address typed in the dialog's field; false when cancelled.
bool read_address(int column, int row, uint32_t* address)
{
  EntryField field = {ENTRY_HEX32, column, row, dialog_look().blank, nullptr, dialog_look().blank};
  return enter_value(field, address) == ENTRY_DONE;
}

}  // namespace

bool ranges_meet(const MemoryRange& a, const MemoryRange& b)
{
  if (a.count == 0 || b.count == 0) return false;
  return uint32_t(b.first - a.first) < a.count || uint32_t(a.first - b.first) < b.count;
}

const DialogLook& dialog_look() { return for_host(PcatDialog, Pc98Dialog); }

void stage_command_block(uint8_t code)
{
  CommandBlock[3] = code;
  for (int i = 0; i < 32; ++i) MemoryPage[i] = CommandBlock[i];
}

MemoryRange memory_set()
{
  const int rows = ScreenSize.rows;
  const int top = rows >= 37 ? 26 : 1;
  clear_rows(top, rows - 1, SET_WIDTH);
  write_at(DIALOG_COLUMN, top, dialog_look().label, " address ");
  write_blanks_here(dialog_look().blank, 8);

  uint32_t address = 0;
  MemoryRange changed = {0, 0};
  // A cancelled start address starts nothing.
  if (read_address(ADDRESS_VALUE_COLUMN, top, &address)) {
    changed.first = address;
    int line = 0;
    uint8_t value = 0;
    while (read_byte_entry(top + line, &value)) {
      if (!set_and_verify(top + line, address, value)) break;   // the target did not answer
      ++changed.count;
      line = line > rows - top - 2 ? 0 : line + 1;
      ++address;
      show_address_row(top + line, address);
    }
  }
  console_beep();
  clear_rows(top, rows - 1, SET_WIDTH);
  return changed;
}

MemoryRange fill_memory()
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
    EntryField field = {i < 2 ? ENTRY_HEX32 : ENTRY_HEX16, FILL_VALUE_COLUMN, top + i, look.blank, nullptr,
                        look.blank};
    typed = enter_value(field, &values[i]) == ENTRY_DONE;
  }

  // A cancelled value fills nothing.
  MemoryRange changed = {0, 0};
  if (typed) {
    // The end address may or may not be filled: that is the monitor's
    // affair, so the range is taken to include it. A range given backwards
    // is taken as reaching everywhere.
    changed.first = values[0];
    changed.count = values[1] >= values[0] ? values[1] - values[0] + 1 : 0xFFFFFFFFu;
    set_image_long(REG_COMMAND_BLOCK + 4, values[0]);
    set_image_long(REG_COMMAND_BLOCK + 8, values[1]);
    set_image_long(REG_COMMAND_BLOCK + 12, values[2]);
    stage_command_block(CMD_FILL);
    send_command_block(COMMAND_BLOCK_ADDRESS);
  } else {
    console_beep();
  }
  clear_rows(top, top + 2, FILL_WIDTH);
  return changed;
}
