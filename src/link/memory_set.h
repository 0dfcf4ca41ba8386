// The two menu commands that change target memory through the monitor's
// command block: byte-by-byte set with read-back, and fill of a range.
#pragma once

#include <cstdint>

// Target memory a command may have changed: count bytes from first
// (wrapping past the top of the address range).
struct MemoryRange {
  uint32_t first;
  uint32_t count;
};
bool ranges_meet(const MemoryRange& a, const MemoryRange& b);

// "memory set  ": bytes typed one after another from a start address, each
// stored with CMD_SET_BYTE and read back; ends on ESC or an empty entry.
MemoryRange memory_set();

// "fill memory ": address 1, address 2 and a fill value, sent as CMD_FILL.
MemoryRange fill_memory();

// Puts the code into CommandBlock byte 3 and copies the 32 bytes of the
// block into MemoryPage entries 0-31, ready for a command-block transfer.
void stage_command_block(uint8_t code);

// Attributes of the dialogs the link commands draw from column 45.
struct DialogLook {
  unsigned blank;       // the field's blanks and the values typed or shown
  unsigned label;       // " address ", "address 1 ", " count    "
  unsigned value_label; // " data ", "fill data "
  unsigned refused;     // " data " of a byte that did not read back as written
};
const DialogLook& dialog_look();
