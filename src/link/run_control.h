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
  void (*show_registers)();   // after each step's register fetch
  // Marks the new PC, or repaints the window from it (then true, with window set).
  bool (*follow_pc)(uint32_t previous_pc, RunWindow* window);
};

// "trace       " (CMD_TRACE) and "jump        " (CMD_JUMP): reads a decimal
// count, hands the registers and breakpoints to the target, then runs the
// steps. 1 when the disassembly window was repainted from a new PC (window
// then holds the two addresses for the main loop), else 0.
int run_steps(uint8_t code, RunWindow* window, const StepView& view);
