// The disassembly windows: the full-width one of the disassembly screen and
// the 41-column split one of the command screen with its line colours and
// the line mark.
#pragma once

#include <cstdint>

constexpr int LINE_SLOTS = 256;          // rows of the tallest screen handled, and a few more
constexpr int LINE_SLOT_SIZE = 260;      // text_copy keeps 129 characters, text_append needs 259 bytes

// Address of the instruction whose row is in each slot of the split window;
// a continuation row has the address of the instruction it continues.
extern uint32_t LineAddressTable[LINE_SLOTS];

// Both return the address after the last instruction painted.
uint32_t paint_full_disassembly(uint32_t start);
uint32_t paint_split_disassembly(uint32_t start);
// One line of the split window, from the slots of the last split paint.
void paint_line(int line);
void paint_marked_line(int line, unsigned attribute);
int count_char(const char* text, char c);

// After a step: moves the program-counter line from the previous PC to the
// new one when the new one is shown; else repaints the window from the new
// PC and returns true with the window's addresses.
struct RunWindow;
bool follow_pc(uint32_t previous_pc, RunWindow* window);

// The address of the instruction a line of the split window shows, also for
// a continuation row (the instruction it continues).
uint32_t line_address(int line);

// The Up and Down keys of the command screen.
void line_mark_up();
void line_mark_down();
