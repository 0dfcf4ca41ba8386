// Test programs are written in assembly and built with GNU as for m68k, so
// that what they contain is checked by a tool of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Assembles `source` (GNU syntax, 68020 + 68881) for address `origin`;
// returns the raw bytes, empty (with a test failure) when it does not assemble.
std::vector<uint8_t> assemble(const std::string& source, uint32_t origin);

// The address of `label` in the last program assembled.
uint32_t label_address(const std::string& label);
