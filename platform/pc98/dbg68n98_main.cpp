// dbg68n98: the debugger on the emulated PC-9801, its RS-232C port at the
// line that DBG68_RS232C names (the built-in board when it is unset).
#include "platform/console/console.h"
#include "platform/line/line.h"
#include "platform/pc98/pc98.h"
#include "platform/program_options.h"
#include "src/startup/startup.h"

int main(int argc, char** argv) {
  const int answered = answer_debugger_options(argc, argv, {"dbg68n98", "PC-9801", "the RS-232C port", "DBG68_RS232C"});
  if (answered >= 0) return answered;
  if (!read_symbols_named_by("DBG68_SYMBOLS", "dbg68n98")) return 1;
  // The line first, so that a message about the device stands on a plain terminal.
  if (!line_open("DBG68_RS232C")) return 1;
  pc98_machine_start();
  console_set_key_translator(pc98_translate_key);
  console_set_attribute_style(pc98_attribute_style);
  if (!console_start_terminal()) {
    line_close();
    return 1;
  }
  int status = debugger_main();
  console_stop();
  line_close();
  return status;
}
