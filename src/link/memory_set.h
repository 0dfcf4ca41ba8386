// The two menu commands that change target memory through the monitor's
// command block: byte-by-byte set with read-back, and fill of a range.
#pragma once

// "memory set  ": bytes typed one after another from a start address, each
// stored with CMD_SET_BYTE and read back; ends on ESC or an empty entry.
void memory_set();

// "fill memory ": address 1, address 2 and a fill value, sent as CMD_FILL.
void fill_memory();
