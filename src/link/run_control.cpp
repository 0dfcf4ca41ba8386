#include "src/link/run_control.h"

void go_program() {}
int run_steps(uint8_t, RunWindow*) { return 0; }
