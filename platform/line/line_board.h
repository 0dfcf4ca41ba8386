// The built-in simulated board as the far end of the line: it runs on its own
// thread behind two thread-safe byte queues.
#pragma once

#include <cstdint>

// bits_per_second 0: bytes cross as fast as they are taken; otherwise each
// direction is paced at 10 bits a byte at that speed.
bool board_line_open(unsigned bits_per_second);
void board_line_close();
bool board_line_get(uint8_t* byte);
void board_line_put(uint8_t byte);
int board_line_wait_fd();
int board_line_look_again_ms();   // see line_look_again_ms
bool board_line_idle();
bool board_line_running();
void board_line_power_off();    // the board goes; the next open makes a new one      // a program runs and nothing is in flight either way
unsigned long board_line_runs_ended();   // since the board was made
