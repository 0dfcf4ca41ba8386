// Space on the command screen: the menu's commands and the register edits.
#pragma once

// 1 when the screen must be redrawn (DUMP), else 0.
int act_on_selection();

// The command screen's moves beyond the menu.
void toggle_marked_breakpoint();   // b: breakpoint on the marked line, or off it
void run_to_marked_line();         // g
void step_over_call();             // n
void read_back_registers();        // r: the target's registers, nothing written
