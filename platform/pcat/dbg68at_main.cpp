// dbg68at: the debugger on the emulated PC/AT, COM2 at the line that
// DBG68_COM2 names (the built-in board when it is unset).
#include "platform/console/console.h"
#include "platform/line/line.h"
#include "platform/pcat/pcat_machine.h"
#include "platform/program_options.h"
#include "src/startup/startup.h"

int main(int argc, char** argv) {
  const int answered = answer_debugger_options(argc, argv, {"dbg68at", "PC/AT", "COM2", "DBG68_COM2"});
  if (answered >= 0) return answered;
  if (!read_symbols_named_by("DBG68_SYMBOLS", "dbg68at")) return 1;
  // The line first, so that a message about the device stands on a plain terminal.
  if (!line_open("DBG68_COM2")) return 1;
  pcat_machine_start();
  if (!console_start_terminal()) {
    line_close();
    return 1;
  }
  int status = debugger_main();
  console_stop();
  line_close();
  return status;
}
