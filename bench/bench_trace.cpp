// What one trace step costs on the built-in board: the whole of run_steps
// as the command screen runs it (registers and breakpoints handed over, then
// for each step the command block, the monitor's prompt, the register fetch,
// the register windows painted and the PC followed), on a scripted console.
//
// 1. The unpaced board, where no pause follows the data bytes.
// 2. The board paced at 9600 bps, as a real line: every data byte of the
//    command blocks is followed by the 2 ms pause.
#include <stdlib.h>

#include <chrono>
#include <cstdio>

#include "platform/console/scripted_console.h"
#include "platform/dos/dos.h"
#include "platform/line/line.h"
#include "platform/pcat/pcat_machine.h"
#include "src/drivers/link_driver.h"
#include "src/link/protocol.h"
#include "src/link/run_control.h"
#include "src/screen/disasm_window.h"
#include "src/screen/register_windows.h"
#include "src/state/screen_state.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds a step, over `steps` steps of one trace command.
double trace_step_seconds(const char* board_bps, int steps)
{
  if (board_bps) setenv("DBG68_BOARD_BPS", board_bps, 1);
  else unsetenv("DBG68_BOARD_BPS");
  unsetenv("DBG68_COM2");
  if (!line_open("DBG68_COM2")) return -1;
  pcat_machine_start();
  scripted_console_start(80, 25);
  script_idle_limit(600000);   // the steps poll the keyboard long after the count was typed
  ScreenSize = {80, 25};
  link_start();
  serial_open();
  load_window_pages(0x400);
  paint_split_disassembly(0x400);
  refresh_registers();

  char count[16];
  std::snprintf(count, sizeof count, "%d\r", steps);
  script_text(count);   // the count entry
  const StepView view = {paint_step_registers, follow_pc};
  RunWindow window{0x400, 0};
  const Clock::time_point start = Clock::now();
  run_steps(CMD_TRACE, &window, view);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  serial_close();
  pcat_machine_stop();
  line_close();
  return seconds / steps;
}

}  // namespace

int main()
{
  const int unpaced_steps = 1000;
  const double unpaced = trace_step_seconds(nullptr, unpaced_steps);
  std::printf("trace step, unpaced built-in board: %.2f ms a step over %d steps (goal: under 10 ms)\n",
              unpaced * 1e3, unpaced_steps);
  const int paced_steps = 10;
  const double paced = trace_step_seconds("9600", paced_steps);
  std::printf("trace step, board paced at 9600 bps: %.0f ms a step over %d steps\n", paced * 1e3, paced_steps);
  return unpaced < 0 || paced < 0 ? 1 : 0;
}
