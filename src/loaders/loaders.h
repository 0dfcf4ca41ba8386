// Program loaders: Motorola S-record and Intel HEX files, named at a prompt
// on the bottom row, written into target memory record by record.
#pragma once

#include <cstdint>

// load_offset is added to every record's address (S-records) or is where the
// first data record goes (Intel HEX, records laid end to end).
void load_srecords(uint32_t load_offset);
void load_intel_hex(uint32_t load_offset);
