#include "src/link/run_control.h"

#include <climits>
#include <cstring>

#include "platform/console/console.h"
#include "src/disasm/disasm.h"
#include "src/drivers/link_driver.h"
#include "src/link/memory_set.h"
#include "src/link/protocol.h"
#include "src/state/paint.h"
#include "src/state/keys.h"
#include "src/state/screen_state.h"
#include "src/state/value_entry.h"
#include "src/text/text.h"

namespace {

// break point が一杯です
constexpr const char* MSG_BREAKPOINTS_FULL = "break point \x82\xaa\x88\xea\x94\x74\x82\xc5\x82\xb7";

// The go, count and progress field: row 25 whatever the screen height.
constexpr int FIELD_COLUMN = 45;
constexpr int FIELD_ROW = 25;
constexpr int FIELD_WIDTH = 24;
constexpr int VALUE_COLUMN = 55;

// The value typed after the field's label.
EntryField value_field()
{
  return {ENTRY_HEX32, VALUE_COLUMN, FIELD_ROW, dialog_look().blank, nullptr, dialog_look().blank};
}

// The field goes, a message of the link's about this command stays; an
// older one (the field is narrower than a report, and on a tall screen on
// another row) goes too.
void clear_field()
{
  write_blanks(FIELD_COLUMN, FIELD_ROW, dialog_look().blank, FIELD_WIDTH);
  renew_link_message();
}

void show_field_label(const char* label, int blanks)
{
  write_at(FIELD_COLUMN, FIELD_ROW, dialog_look().label, label);
  write_blanks_here(dialog_look().blank, blanks);
  console_gotoxy(VALUE_COLUMN, FIELD_ROW);
}

// The registers and the breakpoint table as edited on the host go to the
// target's save area, and the monitor is told to take them. A program
// started with go may still run: what it left is read first, so that it is
// not overwritten with the copy from before it ran. false when given up.
bool hand_registers_to_target(const StepView& view)
{
  if (program_running()) monitor_wait_prompt();
  catch_up_after_go(view.show_registers);
  if (link_given_up()) return false;
  for (int i = 0; i < 256; ++i) MemoryPage[i] = RegisterImage[i];
  if (write_page(REGISTER_SAVE_AREA) != 0) return false;
  stage_command_block(CMD_LOAD_REGISTERS);
  return send_command_block(COMMAND_BLOCK_ADDRESS) == 0;
}

// The registers as the target holds them now, shown, and the PC followed.
// Registers that were not read are not shown.
bool show_target_registers(uint32_t previous_pc, RunWindow* window, const StepView& view, bool* moved)
{
  uint8_t before[REG_BP0];
  std::memcpy(before, RegisterImage, sizeof before);
  if (!refresh_registers()) return false;
  view.show_registers(before);
  *moved |= view.follow_pc(previous_pc, window);
  return true;
}

// The steps, once the registers are on the target. The step counter has 32
// bits, so every count that can be typed is run. ESC (or a line that is
// gone) ends the whole run, not one step.
int run_count(uint8_t code, int32_t count, RunWindow* window, const StepView& view)
{
  RunWindow last = {DisAddress, NextPageAddress};
  bool moved = false, given_up = false;
  char report[40] = "", said[40];   // the last thing a trace step's monitor said
  for (int32_t step = 0; step < count; ++step) {
    const uint32_t previous_pc = image_long(REG_PC);
    stage_command_block(code);
    const bool started = start_command_block(COMMAND_BLOCK_ADDRESS) == 0;
    const bool reported = started && code == CMD_TRACE;
    if (reported) note_step_started();
    const bool prompted = started && monitor_wait_prompt() == 0;
    if (reported && step_report(said, sizeof said)) std::memcpy(report, said, sizeof said);
    if (!prompted) {
      // Given up during the step: the registers once more, when the monitor
      // is back, so that the windows show where the target stopped.
      if (link_monitor_answered()) {
        link_resume();
        show_target_registers(previous_pc, &last, view, &moved);
      }
      given_up = true;
      break;
    }
    show_field_label(" count    ", 14);
    console_printf("%d/%d", int(step), int(count));
    if (!show_target_registers(previous_pc, &last, view, &moved)) break;
  }
  if (moved && window) *window = last;
  clear_field();
  // A step that stopped on something (an exception the monitor took) says so.
  if (report[0] && !given_up) show_link_message(report);
  return moved ? 1 : 0;
}

// The breakpoint slot that holds the address, else -1.
int breakpoint_slot(uint32_t address)
{
  for (int i = 0; i < BREAKPOINT_SLOTS; ++i)
    if (image_long(REG_BP0 + 4 * i) == address) return i;
  return -1;
}

// One jump with a breakpoint of its own at the address, beside the user's.
// The user's table is put back in RegisterImage before and after the run
// (the register fetch after the step brings the target's table back), so the
// extra breakpoint is never seen or sent again.
int jump_with_breakpoint(uint32_t address, RunWindow* window, const StepView& view)
{
  uint8_t user_table[4 * BREAKPOINT_SLOTS];
  std::memcpy(user_table, RegisterImage + REG_BP0, sizeof user_table);
  if (breakpoint_slot(address) < 0) {
    const int free_slot = breakpoint_slot(0);
    if (free_slot < 0) return -1;
    set_image_long(REG_BP0 + 4 * free_slot, address);
  }
  const bool handed = hand_registers_to_target(view);
  std::memcpy(RegisterImage + REG_BP0, user_table, sizeof user_table);
  if (!handed) {
    clear_field();
    return 0;
  }
  int result = run_count(CMD_JUMP, 1, window, view);
  std::memcpy(RegisterImage + REG_BP0, user_table, sizeof user_table);
  return result;
}

// The address after a subroutine call at the address (BSR or JSR), or 0
// when the instruction there is no call. The code window is the screen's,
// so it is put back after the decode.
uint32_t after_call(uint32_t address)
{
  static uint8_t saved[CODE_WINDOW_SIZE];
  std::memcpy(saved, CodeWindow, sizeof saved);
  const uint16_t saved_offset = code_offset;
  uint32_t after = 0;
  if (read_page(address) != 27) {
    for (int i = 0; i < 256; ++i) CodeWindow[i] = uint8_t(MemoryPage[i]);
    code_offset = 0;
    DisasmLine.length = 0;
    DisasmLine.text[0] = 0;
    disassemble(address);
    char row[260], mnemonic[97];   // a line and a word, as the text routines need
    text_line(row, DisasmLine.text, 1);
    const int words = word_count(row);
    word_at(row, words - 1, mnemonic);
    if (words > 3 && (text_equal(mnemonic, "BSR") || text_equal(mnemonic, "JSR")))
      after = next_address;
  }
  std::memcpy(CodeWindow, saved, sizeof saved);
  code_offset = saved_offset;
  return after;
}

}  // namespace

void catch_up_after_go(void (*show_registers)(const uint8_t* before))
{
  char report[40];
  if (!stop_report(report, sizeof report)) return;
  uint8_t before[REG_BP0];
  std::memcpy(before, RegisterImage, sizeof before);
  if (!refresh_registers()) return;
  if (show_registers) show_registers(before);
  if (report[0]) show_link_message(report);
}

void go_program()
{
  clear_field();
  show_field_label(" address  ", 8);
  uint32_t address = 0;
  // A cancelled address starts nothing.
  if (enter_value(value_field(), &address) == ENTRY_DONE) {
    set_image_long(REG_COMMAND_BLOCK + 4, address);
    stage_command_block(CMD_GO);
    if (start_command_block(COMMAND_BLOCK_ADDRESS) == 0) note_program_started();
  } else {
    console_beep();
  }
  clear_field();
}

int run_steps(uint8_t code, RunWindow* window, const StepView& view)
{
  show_field_label(" count    ", 14);
  EntryField field = value_field();
  field.kind = ENTRY_COUNT;
  uint32_t typed = 0;
  // A cancelled count runs nothing and hands nothing to the target.
  if (enter_value(field, &typed) != ENTRY_DONE) {
    clear_field();
    return 0;
  }
  const int32_t count = int32_t(typed);

  if (!hand_registers_to_target(view)) {
    clear_field();
    return 0;
  }
  return run_count(code, count, window, view);
}

int toggle_breakpoint(uint32_t address)
{
  const int held = breakpoint_slot(address);
  if (held >= 0) {
    set_image_long(REG_BP0 + 4 * held, 0);
    return 1;
  }
  const int free_slot = breakpoint_slot(0);
  if (free_slot < 0) return -1;
  set_image_long(REG_BP0 + 4 * free_slot, address);
  return 0;
}

int run_to(uint32_t address, RunWindow* window, const StepView& view)
{
  return jump_with_breakpoint(address, window, view);
}

int step_over(RunWindow* window, const StepView& view)
{
  const uint32_t after = after_call(image_long(REG_PC));
  if (after != 0) return jump_with_breakpoint(after, window, view);
  if (!hand_registers_to_target(view)) {
    clear_field();
    return 0;
  }
  return run_count(CMD_TRACE, 1, window, view);
}

void show_breakpoints_full()
{
  clear_field();
  write_at(FIELD_COLUMN, FIELD_ROW, dialog_look().label, MSG_BREAKPOINTS_FULL);
}
