#include "src/loaders/load_frame.h"

#include <cstring>

#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "src/drivers/link_driver.h"
#include "src/link/protocol.h"
#include "src/state/paint.h"
#include "src/state/keys.h"
#include "src/state/screen_state.h"
#include "src/state/value_entry.h"

namespace {

constexpr int NAME_LIMIT = 19;            // the longest file name taken
constexpr int GAP_LIMIT = 10;             // the 12th character before a record is one too many
constexpr int MESSAGE_WIDTH = 34;
constexpr int EXPAND_COLUMN = 55;

// "ﾌｫ-ﾏｯﾄ ｴﾗ-" (format error)
constexpr char FORMAT_ERROR_TEXT[] = "\xcc\xab\x2d\xcf\xaf\xc4\x20\xb4\xd7\x2d";

int hex_digit(int c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The PC/AT build empties its buffers; the PC-9801 build starts its port
// afresh, which empties both rings.
void end_link()
{
  serial_restart();
}

void show_message(unsigned attribute, const char* text, int width)
{
  console_gotoxy(LOAD_COLUMN, load_row());
  console_set_attribute(attribute);
  console_printf("%-*s", width, text);
}

}  // namespace

int load_row() { return ScreenSize.rows; }

void load_line_start() { console_gotoxy(LOAD_COLUMN, load_row()); }

bool open_load_file(LoadFile* file)
{
  *file = LoadFile{-1, 0, true, false};
  write_blanks(LOAD_COLUMN, load_row(), LOAD_TEXT, 20);
  write_at(LOAD_COLUMN, load_row(), LOAD_TEXT, "file name ");
  char name[ENTRY_TEXT_SIZE] = {};
  EntryField field = {ENTRY_FILE_NAME, LOAD_COLUMN + 10, load_row(), LOAD_TEXT, nullptr, LOAD_TEXT};
  if (enter_text(field, name) != ENTRY_DONE) {
    write_blanks(LOAD_COLUMN, load_row(), LOAD_TEXT, 31);   // cancelled: nothing opened, nothing sent
    return false;
  }
  if (std::strlen(name) <= NAME_LIMIT) file->handle = dos_open_text(name);
  if (file->handle >= 0) return true;
  show_message(LOAD_TEXT, "read open err !!", 33);
  read_keypress();
  end_link();
  return false;
}

bool find_record_start(LoadFile* file, char mark)
{
  int gap = 0;
  for (;;) {
    int c = dos_read_char(file->handle);
    if (c == mark) return true;
    if (gap > GAP_LIMIT) break;
    ++gap;
  }
  file->format_error = true;
  return false;
}

bool read_hex_byte(LoadFile* file, uint8_t* byte)
{
  int high = hex_digit(dos_read_char(file->handle));
  int low = high < 0 ? -1 : hex_digit(dos_read_char(file->handle));
  if (low < 0) {
    file->format_error = true;
    return false;
  }
  *byte = uint8_t(high * 16 + low);
  file->sum = uint16_t(file->sum + *byte);
  return true;
}

bool read_hex_value(LoadFile* file, int bytes, uint32_t* value)
{
  *value = 0;
  for (int i = 0; i < bytes; ++i) {
    uint8_t byte = 0;
    if (!read_hex_byte(file, &byte)) return false;
    *value = *value << 8 | byte;
  }
  return true;
}

void place_record(uint32_t address, const uint8_t* data, int n)
{
  if (n <= 0) return;
  // The page is read first so that only the record's own bytes change.
  if (read_page(address) != 0) return;   // abandoned with ESC: nothing written
  for (int k = 0; k < n; ++k) MemoryPage[k] = data[k];
  write_page(address);
}

void show_checksum(LoadFile* file, uint8_t checksum, uint8_t result, const char* ok_text,
                   const char* error_text)
{
  console_set_attribute(LOAD_TEXT);
  console_printf("<%2lx>-<%2x>", (unsigned long)checksum, unsigned(result));
  if (result == 0) {
    console_puts(ok_text);
  } else {
    console_puts(error_text);
    file->sums_good = false;
  }
}

void finish_load(LoadFile* file, bool expand_address)
{
  if (link_given_up()) {
    // A load whose writes were given up is not complete: the link says why.
    write_blanks(LOAD_COLUMN, load_row(), LOAD_TEXT, MESSAGE_WIDTH);
    show_link_message_again();
  } else if (file->sums_good) {
    show_message(LOAD_TEXT, "complete", MESSAGE_WIDTH);
    if (expand_address) write_at(EXPAND_COLUMN, load_row(), LOAD_TEXT, "expand address ");
  } else {
    show_message(LOAD_MARK, "check sum fault", MESSAGE_WIDTH);
  }
  if (file->format_error) show_message(LOAD_MARK, FORMAT_ERROR_TEXT, MESSAGE_WIDTH);
  if (dos_close(file->handle) != 0) console_puts("Close Error !! ");
  end_link();
}
