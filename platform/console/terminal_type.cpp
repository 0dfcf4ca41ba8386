// Kept apart from terminal.cpp: term.h defines the capability names (lines,
// columns, ...) as macros.
#include "platform/console/terminal_type.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

bool terminal_type_addressable() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  const char* address = tigetstr("cup");
  bool can = address != nullptr && address != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return can;
}
