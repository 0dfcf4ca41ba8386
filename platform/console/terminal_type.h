// What the terminal type's description says, looked up before ncurses takes
// the terminal over (so that nothing has been sent to it yet).
#pragma once

// Whether TERM names a terminal with cursor addressing: false for dumb,
// hard-copy and generic types, and for a type with no description.
bool terminal_type_addressable();
