// The register, FPU, breakpoint and control register windows of the command
// screen, value entry over a register, and the marked address into a
// breakpoint or PC.
#pragma once

#include <cstdint>

// Leaves the cursor at the bottom-right corner of the screen.
void paint_register_window();
void paint_fpu_window(int column, int row);
void paint_breakpoint_window(int column, int row);
void paint_control_window(int column, int row);
// The FPU, control and register windows after a step or a read-back: values
// that differ from `before` (the register area as shown before, D0 to FPIAR)
// stand in the changed colour until the next step.
void paint_step_registers(const uint8_t* before);
// `f`: FP0-FP7 between hex and decimal, FPSR's bits by name with decimal.
void toggle_fp_view();
// No value in the changed colour and FP0-FP7 in hex, as at start.
void register_windows_reset();

// group and item as the command window selects them (item 1-based).
void edit_register(int group, int item);
void take_marked_address(int group, int item, int line);
