// Making the target run: go at an address, and a counted number of trace or
// jump steps that follow the program on screen.
#pragma once

#include <cstdint>

// "go  program ": starts the user program at a typed address (CMD_GO) and
// returns at once; the next exchange waits for the monitor's prompt.
void go_program();

// The window the disassembly was last repainted from by run_steps.
struct RunWindow {
  uint32_t dis_address;         // the new DisAddress: the PC the window was painted from
  uint32_t next_page_address;   // the new NextPageAddress: the address after its last line
};

// What the screen shows as the steps go, given by the caller, so that run
// control paints no window of its own.
struct StepView {
  // After each step's register fetch, with the register values shown before it.
  void (*show_registers)(const uint8_t* before);
  // Marks the new PC, or repaints the window from it (then true, with window set).
  bool (*follow_pc)(uint32_t previous_pc, RunWindow* window);
};

// After a go: once the monitor has prompted again, the registers the program
// left are read back and shown (show_registers, when given), and the
// monitor's last line of text on the bottom row. Does nothing while no
// stopped program waits.
void catch_up_after_go(void (*show_registers)(const uint8_t* before));

// "trace       " (CMD_TRACE) and "jump        " (CMD_JUMP): reads a decimal
// count, hands the registers and breakpoints to the target, then runs the
// steps. 1 when the disassembly window was repainted from a new PC (window
// then holds the two addresses for the main loop), else 0.
int run_steps(uint8_t code, RunWindow* window, const StepView& view);

constexpr int BREAKPOINT_SLOTS = 8;   // BP0-BP7; an address of 0 is a free slot

// The marked line's breakpoint in RegisterImage: cleared when a slot holds
// the address (1), else set in the first free slot (0); -1 when none is free.
int toggle_breakpoint(uint32_t address);

// Run to an address: one jump with an extra breakpoint there, the user's
// table left as it was. As run_steps; -1 when no slot is free for it.
int run_to(uint32_t address, RunWindow* window, const StepView& view);

// Step over: one trace step, except that a BSR or JSR at PC runs until the
// instruction after it (as run_to). As run_steps.
int step_over(RunWindow* window, const StepView& view);

// The bottom-row note that every breakpoint slot is in use.
void show_breakpoints_full();
