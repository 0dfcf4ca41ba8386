#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "src/loaders/elf_load.h"
#include "src/loaders/load_frame.h"
#include "src/loaders/loaders.h"

namespace {

// Bytes of the address field and what the record does, by its type digit.
enum RecordRole { HEADER, DATA, COUNT, END };
struct RecordType {
  int address_bytes;
  RecordRole role;
};
constexpr RecordType RecordTypes[10] = {
    {2, HEADER}, {2, DATA}, {3, DATA}, {4, DATA}, {2, COUNT},   // S4 is reserved: read and skipped
    {2, COUNT},  {3, COUNT}, {4, END}, {3, END}, {2, END},
};

// One record after its 'S'. false when it ends the load: an end record, or
// a record that is broken.
bool load_record(LoadFile* file, uint32_t load_offset)
{
  int type = next_char(file) - '0';
  if (type < 0 || type > 9) {
    file->format_error = true;
    return false;
  }
  const RecordType& kind = RecordTypes[type];
  load_line_start();
  console_set_attribute(LOAD_MARK);
  console_printf("type %d ", type);

  file->sum = 0;
  uint8_t count = 0;
  if (!read_hex_byte(file, &count)) return false;
  console_set_attribute(LOAD_TEXT);
  console_printf("%d ", int(count));

  uint32_t address = 0;
  if (!read_hex_value(file, kind.address_bytes, &address)) return false;
  console_printf("%8lx ", (unsigned long)(load_offset + address));

  uint8_t data[256];
  const int n = int(count) - 1 - kind.address_bytes;
  for (int k = 0; k < n; ++k)
    if (!read_hex_byte(file, &data[k])) return false;
  if (kind.role == DATA && n > 0 && !place_bytes(file, load_offset + address, data, uint32_t(n))) return false;

  const uint16_t sum = file->sum;
  uint8_t checksum = 0;
  if (!read_hex_byte(file, &checksum)) return false;
  show_checksum(file, checksum, uint8_t(sum + checksum + 1), " ok   ", " error");
  return kind.role != END;
}

}  // namespace

void load_srecords(uint32_t load_offset)
{
  LoadFile file;
  if (!open_load_file(&file)) return;
  if (elf_file_named(&file)) return load_elf(&file, load_offset);
  file.reached = load_offset;
  while (load_goes_on(&file) && find_record_start(&file, 'S') && load_record(&file, load_offset)) {
  }
  finish_load(&file, false);
}
