#include "src/loaders/load_frame.h"

#include <cstdio>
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
constexpr int EXPAND_COLUMN = 55;
constexpr int WARNING_COLUMN = 70;        // after "complete" and "expand address "
constexpr int OPEN_MESSAGE_WIDTH = 33;

// The page exchanges' progress goes past the longest record line (which
// ends at column 79), where the screen is wide enough; the last cell of the
// bottom row is never written, as writing it scrolls the screen.
constexpr int PROGRESS_COLUMN = 80;
constexpr int PROGRESS_WIDTH = 10;

// "ﾌｫ-ﾏｯﾄ ｴﾗ-" (format error)
constexpr char FORMAT_ERROR_TEXT[] = "\xcc\xab\x2d\xcf\xaf\xc4\x20\xb4\xd7\x2d";
// "ﾌﾂｳﾉ ﾌｧｲﾙ ﾃﾞﾊ ﾅｲ !!" (not an ordinary file: a directory, a FIFO, a device)
constexpr char NOT_A_FILE_TEXT[] = "\xcc\xc2\xb3\xc9 \xcc\xa7\xb2\xd9 \xc3\xde\xca \xc5\xb2 !!";
// "ﾖﾐｺﾐ ｴﾗ-" (read error)
constexpr char READ_ERROR_TEXT[] = "\xd6\xd0\xba\xd0 \xb4\xd7-";
// "ﾛ-ﾄﾞ ﾁｭｳｼ" (load stopped), followed by the address
constexpr char STOPPED_TEXT[] = "\xdb-\xc4\xde \xc1\xad\xb3\xbc";
// "ｱﾄﾞﾚｽ ﾌｲｯﾁ" (address mismatch: data not placed by its address fields)
constexpr char ADDRESS_JUMP_TEXT[] = "\xb1\xc4\xde\xda\xbd \xcc\xb2\xaf\xc1";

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

// Puts the cursor and the attribute back as it found them: a page exchange
// happens in the middle of a record's line.
class CursorKept {
 public:
  CursorKept() : attribute_(console_attribute()) { console_where(&column_, &row_); }
  ~CursorKept()
  {
    console_gotoxy(column_, row_);
    console_set_attribute(attribute_);
  }

 private:
  unsigned attribute_;
  int column_ = 1, row_ = 1;
};

// mark 'r' (reading) or 'w' (writing) and the page; 0 clears the field.
void show_progress(char mark, uint32_t base)
{
  if (ScreenSize.columns < PROGRESS_COLUMN + PROGRESS_WIDTH) return;
  CursorKept kept;
  console_gotoxy(PROGRESS_COLUMN, load_row());
  console_set_attribute(LOAD_TEXT);
  if (mark) console_printf("%c %8lx", mark, (unsigned long)base);
  else console_printf("%*s", PROGRESS_WIDTH, "");
}

bool abandon_at(LoadFile* file, uint32_t address)
{
  file->stopped = true;
  file->stop_address = address;
  return false;
}

// The pending page to the target, read first when the load did not give all
// of its bytes. false when an exchange was abandoned: the page is dropped.
bool write_pending(LoadFile* file)
{
  PageImage& p = file->page;
  if (!p.open) return true;
  p.open = false;
  CursorKept kept;
  if (p.given_count < TARGET_PAGE) {
    show_progress('r', p.base);
    if (read_page(p.base) != 0) return abandon_at(file, p.base);
    for (int i = 0; i < TARGET_PAGE; ++i)
      if (!p.given[i]) p.bytes[i] = uint8_t(MemoryPage[i]);
  }
  show_progress('w', p.base);
  for (int i = 0; i < TARGET_PAGE; ++i) MemoryPage[i] = p.bytes[i];
  if (write_page(p.base) != 0) return abandon_at(file, p.base);
  return true;
}

}  // namespace

int load_row() { return ScreenSize.rows; }

void load_line_start() { console_gotoxy(LOAD_COLUMN, load_row()); }

void show_load_message(unsigned attribute, const char* text, int width)
{
  console_gotoxy(LOAD_COLUMN, load_row());
  console_set_attribute(attribute);
  console_printf("%-*s", width, text);
}

bool open_load_file(LoadFile* file)
{
  std::memset(file, 0, sizeof *file);
  file->handle = DOS_NO_FILE;
  file->sums_good = true;
  write_blanks(LOAD_COLUMN, load_row(), LOAD_TEXT, LOAD_ROW_WIDTH);
  write_at(LOAD_COLUMN, load_row(), LOAD_TEXT, "file name ");
  char name[ENTRY_TEXT_SIZE] = {};
  EntryField field = {ENTRY_FILE_NAME, LOAD_COLUMN + 10, load_row(), LOAD_TEXT, nullptr, LOAD_TEXT};
  if (enter_text(field, name) != ENTRY_DONE) {
    write_blanks(LOAD_COLUMN, load_row(), LOAD_TEXT, 31);   // cancelled: nothing opened, nothing sent
    return false;
  }
  if (std::strlen(name) <= NAME_LIMIT) file->handle = dos_open_text(name);
  if (file->handle >= 0) return true;
  show_load_message(LOAD_TEXT, file->handle == DOS_NOT_A_FILE ? NOT_A_FILE_TEXT : "read open err !!",
                    OPEN_MESSAGE_WIDTH);
  read_keypress();
  end_link();
  return false;
}

int next_char(LoadFile* file)
{
  const int c = dos_read_char(file->handle);
  if (c == DOS_READ_ERROR) {
    file->read_error = true;
    return -1;
  }
  return c;
}

bool load_goes_on(LoadFile* file)
{
  if (file->stopped) return false;
  if (escape_requested()) return abandon_at(file, file->reached);
  return true;
}

bool find_record_start(LoadFile* file, char mark)
{
  int gap = 0;
  for (;;) {
    int c = next_char(file);
    if (c == mark) return true;
    if (gap > GAP_LIMIT || file->read_error) break;
    ++gap;
  }
  file->format_error = true;
  return false;
}

bool read_hex_byte(LoadFile* file, uint8_t* byte)
{
  int high = hex_digit(next_char(file));
  int low = high < 0 ? -1 : hex_digit(next_char(file));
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

bool place_bytes(LoadFile* file, uint32_t address, const uint8_t* data, uint32_t n)
{
  PageImage& p = file->page;
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t at = address + k;
    const uint32_t base = at & ~uint32_t(TARGET_PAGE - 1);
    if (p.open && p.base != base && !write_pending(file)) return false;
    if (!p.open) {
      p.open = true;
      p.base = base;
      p.given_count = 0;
      std::memset(p.given, 0, sizeof p.given);
    }
    const int i = int(at - base);
    if (!p.given[i]) {
      p.given[i] = true;
      ++p.given_count;
    }
    p.bytes[i] = data[k];
    file->reached = at + 1;
  }
  return true;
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
  // What was read before the load ended or was stopped is written; a page
  // whose exchange was given up has been dropped already.
  write_pending(file);
  show_progress(0, 0);
  if (file->refused) {
    show_load_message(LOAD_MARK, file->refused, LOAD_MESSAGE_WIDTH);
  } else if (link_given_up()) {
    // An exchange was given up (ESC at its wait, no answer, the line gone):
    // the link's message says why; the load is not complete.
    write_blanks(LOAD_COLUMN, load_row(), LOAD_TEXT, LOAD_MESSAGE_WIDTH);
    show_link_message_again();
  } else if (file->stopped) {
    char text[40];
    std::snprintf(text, sizeof text, "%s %lx", STOPPED_TEXT, (unsigned long)file->stop_address);
    show_load_message(LOAD_MARK, text, LOAD_MESSAGE_WIDTH);
  } else if (file->read_error) {
    show_load_message(LOAD_MARK, READ_ERROR_TEXT, LOAD_MESSAGE_WIDTH);
  } else {
    if (file->sums_good) {
      show_load_message(LOAD_TEXT, "complete", LOAD_MESSAGE_WIDTH);
      if (expand_address) write_at(EXPAND_COLUMN, load_row(), LOAD_TEXT, "expand address ");
    } else {
      show_load_message(LOAD_MARK, "check sum fault", LOAD_MESSAGE_WIDTH);
    }
    if (file->format_error) show_load_message(LOAD_MARK, FORMAT_ERROR_TEXT, LOAD_MESSAGE_WIDTH);
  }
  if (file->address_jump) write_at(WARNING_COLUMN, load_row(), LOAD_MARK, ADDRESS_JUMP_TEXT);
  if (dos_close(file->handle) != 0) console_puts("Close Error !! ");
  end_link();
}
