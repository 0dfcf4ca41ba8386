#include "platform/console/console.h"
#include "src/loaders/load_frame.h"
#include "src/loaders/loaders.h"

namespace {

enum HexType : uint8_t { HEX_DATA = 0, HEX_EXTENDED_SEGMENT = 2 };

struct HexPlacement {
  uint32_t load_address;   // where the next data record goes, before the segment base
  uint32_t segment_base;
  bool expand_address;     // an extended segment address record was read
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
  if (type == HEX_EXTENDED_SEGMENT && count >= 2) {
    place->segment_base = (uint32_t(data[0]) << 8 | data[1]) << 4;
    place->expand_address = true;
  } else if (type == HEX_DATA && count > 0) {
    place_record(place->load_address + place->segment_base, data, count);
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
  HexPlacement place = {load_offset, 0, false};
  while (find_record_start(&file, ':') && load_record(&file, &place)) {
  }
  finish_load(&file, place.expand_address);
}
