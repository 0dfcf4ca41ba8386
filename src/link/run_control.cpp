#include "src/link/run_control.h"

#include <climits>

#include "platform/console/console.h"
#include "src/drivers/link_driver.h"
#include "src/link/memory_set.h"
#include "src/link/protocol.h"
#include "src/state/paint.h"
#include "src/state/screen_state.h"

namespace {

// The go, count and progress field: row 25 whatever the screen height.
constexpr int FIELD_COLUMN = 45;
constexpr int FIELD_ROW = 25;
constexpr int FIELD_WIDTH = 24;
constexpr int VALUE_COLUMN = 55;
constexpr int KEY_ESC = 0x1B;

void clear_field() { write_blanks(FIELD_COLUMN, FIELD_ROW, dialog_look().blank, FIELD_WIDTH); }

void show_field_label(const char* label, int blanks)
{
  write_at(FIELD_COLUMN, FIELD_ROW, dialog_look().label, label);
  write_blanks_here(dialog_look().blank, blanks);
  console_gotoxy(VALUE_COLUMN, FIELD_ROW);
}

// The registers and the breakpoint table as edited on the host go to the
// target's save area, and the monitor is told to take them.
void hand_registers_to_target()
{
  for (int i = 0; i < 256; ++i) MemoryPage[i] = RegisterImage[i];
  write_page(REGISTER_SAVE_AREA);
  stage_command_block(CMD_LOAD_REGISTERS);
  send_command_block(COMMAND_BLOCK_ADDRESS);
}

// The monitor's prompt ends a step: show the progress, fetch and show the
// registers, follow the PC.
bool complete_step(int32_t step, int32_t count, uint32_t previous_pc, RunWindow* window,
                   const StepView& view)
{
  show_field_label(" count    ", 14);
  console_printf("%d/%d", int(step), int(count));
  refresh_registers();
  view.show_registers();
  return view.follow_pc(previous_pc, window);
}

// Listens until the monitor is back at its prompt and nothing more is
// waiting. ESC gives up on this step; other keys are dropped.
bool wait_for_step(int32_t step, int32_t count, uint32_t previous_pc, RunWindow* window,
                   const StepView& view)
{
  bool prompt_seen = false;
  bool moved = false;
  for (;;) {
    if (receive_count() != 0) {
      uint8_t byte = ' ';
      serial_receive(&byte);
      if (byte == '>') {
        moved |= complete_step(step, count, previous_pc, window, view);
        // The PC-9801 page read ends without its prompt sync: take the
        // prompt after the register page here, or it would end another step.
        if (Host == HOST_PC98) monitor_wait_prompt();
        prompt_seen = true;
      }
      continue;
    }
    if (prompt_seen) return moved;
    if (console_kbhit() && console_getch() == KEY_ESC) return moved;
  }
}

}  // namespace

void go_program()
{
  clear_field();
  show_field_label(" address  ", 8);
  unsigned long address = 0;
  // An address that is no number starts nothing.
  if (console_scanf("%8lx", &address) == 1) {
    set_image_long(REG_COMMAND_BLOCK + 4, uint32_t(address));
    stage_command_block(CMD_GO);
    start_command_block(COMMAND_BLOCK_ADDRESS);
  } else {
    console_beep();
  }
  clear_field();
}

int run_steps(uint8_t code, RunWindow* window, const StepView& view)
{
  show_field_label(" count    ", 14);
  long typed = 0;
  console_scanf("%ld", &typed);
  const int32_t count = typed > INT32_MAX ? INT32_MAX : typed < INT32_MIN ? INT32_MIN : int32_t(typed);

  hand_registers_to_target();

  // The step counter has 32 bits, so every count that can be typed is run.
  RunWindow last = {DisAddress, NextPageAddress};
  bool moved = false;
  for (int32_t step = 0; step < count; ++step) {
    const uint32_t previous_pc = image_long(REG_PC);
    stage_command_block(code);
    start_command_block(COMMAND_BLOCK_ADDRESS);
    moved |= wait_for_step(step, count, previous_pc, &last, view);
  }
  if (moved && window) *window = last;
  clear_field();
  return moved ? 1 : 0;
}
