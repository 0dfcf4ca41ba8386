#include "platform/console/console.h"
#include "src/loaders/load_frame.h"
#include "src/loaders/loaders.h"

namespace {

enum HexType : uint8_t { HEX_DATA = 0, HEX_EXTENDED_SEGMENT = 2, HEX_EXTENDED_LINEAR = 4 };

struct HexPlacement {
  uint32_t load_address;   // where the next data record goes, before the segment base
  uint32_t segment_base;
  bool expand_address;     // an extended segment address record was read
  bool any_data;
  uint32_t next_field;     // where the previous data record's address field ran on to
  uint32_t field_base;     // the segment or linear base the address fields count from
};

// One record after its ':'. false when it ends the load: a count of 0, or a
// record that is broken.
bool load_record(LoadFile* file, HexPlacement* place)
{
  file->sum = 0;
  uint8_t count = 0;
  uint32_t address_field = 0;   // data goes end to end, whatever this says
  uint8_t type = 0;
  if (!read_hex_byte(file, &count) || !read_hex_value(file, 2, &address_field) ||
      !read_hex_byte(file, &type))
    return false;

  load_line_start();
  console_set_attribute(LOAD_MARK);
  console_printf("type %d ", int(type));
  console_set_attribute(LOAD_TEXT);
  console_printf(" %8lx ", (unsigned long)(place->load_address + place->segment_base));
  console_printf("%d ", int(count));

  // Every type's fields are as long as its count says; only data and the
  // extended segment address act, the others (end, start addresses, linear
  // base) are read and passed over.
  uint8_t data[256];
  for (int k = 0; k < count; ++k)
    if (!read_hex_byte(file, &data[k])) return false;
  const uint32_t base_value = count >= 2 ? uint32_t(data[0]) << 8 | data[1] : 0;
  if (type == HEX_EXTENDED_SEGMENT && count >= 2) {
    place->segment_base = base_value << 4;
    place->field_base = place->segment_base;
    place->expand_address = true;
  } else if (type == HEX_EXTENDED_LINEAR && count >= 2) {
    place->field_base = base_value << 16;   // placement takes no notice; the continuity check does
  } else if (type == HEX_DATA && count > 0) {
    // The data goes end to end; say so when that is not where the address
    // fields would have put it.
    const uint32_t field = place->field_base + address_field;
    if (place->any_data && field != place->next_field) file->address_jump = true;
    place->any_data = true;
    place->next_field = field + count;
    if (!place_bytes(file, place->load_address + place->segment_base, data, count)) return false;
    place->load_address += count;
  }

  const uint16_t sum = file->sum;
  uint8_t checksum = 0;
  if (!read_hex_byte(file, &checksum)) return false;
  show_checksum(file, checksum, uint8_t(sum + checksum), "ok   ", "error");
  return count != 0;
}

}  // namespace

void load_intel_hex(uint32_t load_offset)
{
  LoadFile file;
  if (!open_load_file(&file)) return;
  file.reached = load_offset;
  HexPlacement place = {load_offset, 0, false, false, 0, 0};
  while (load_goes_on(&file) && find_record_start(&file, ':') && load_record(&file, &place)) {
  }
  finish_load(&file, place.expand_address);
}
