#include "src/link/terminal_mode.h"

int terminal_mode() { return 1; }
