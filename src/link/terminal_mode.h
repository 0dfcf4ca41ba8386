// Terminal mode: the keyboard and a plain scrolling screen handed straight
// to the target monitor, until ESC.
#pragma once

// Always 1; the caller repaints its screen afterwards.
int terminal_mode();
