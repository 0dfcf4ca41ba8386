// What space does on the command screen: the menu items call the link's and
// the loaders' commands, the register groups edit a value.
#include "src/startup/menu_actions.h"

#include <cstring>

#include "platform/console/console.h"
#include "src/link/memory_set.h"
#include "src/link/protocol.h"
#include "src/link/run_control.h"
#include "src/loaders/loaders.h"
#include "src/screen/command_window.h"
#include "src/screen/disasm_window.h"
#include "src/screen/layout.h"
#include "src/screen/register_windows.h"
#include "src/state/paint.h"
#include "src/state/screen_state.h"
#include "src/state/value_entry.h"
#include "src/text/text.h"

namespace {

struct PromptColours {
  unsigned blanks, prompt, input;
};
constexpr PromptColours PromptPcat = {0x10, 0x13, 0x1F};
constexpr PromptColours PromptPc98 = {0x07, 0x13, 0x1F};

// The command screen's windows follow the steps of trace and jump.
constexpr StepView CommandScreenView = {paint_step_registers, follow_pc};

// After a run: the main loop takes over the window the run repainted.
void take_window(int result, const RunWindow& window)
{
  if (result == 1) {
    DisAddress = window.dis_address;
    NextPageAddress = window.next_page_address;
  }
  if (result < 0) show_breakpoints_full();
  repaint_menu();
}

// From column 45 to 79: what the last load or command left there goes.
constexpr int PROMPT_ROW_WIDTH = 35;

// The load-address prompt on the bottom row; false when cancelled.
bool ask_load_offset(uint32_t* offset)
{
  const PromptColours& c = for_host(PromptPcat, PromptPc98);
  write_blanks(45, ScreenSize.rows, c.blanks, PROMPT_ROW_WIDTH);
  write_at(45, ScreenSize.rows, c.prompt, "ADDRESS = ");
  EntryField field = {ENTRY_LOAD_ADDRESS, 55, ScreenSize.rows, c.input, nullptr, c.blanks};
  if (enter_value(field, offset) == ENTRY_DONE) return true;
  write_blanks(45, ScreenSize.rows, c.blanks, PROMPT_ROW_WIDTH);   // a prompt left standing would seem to wait still
  return false;
}

// What memory set or fill changed may stand in the split window: it is read
// again and repainted, so that it never shows code that is gone.
void show_changed_code(const MemoryRange& changed)
{
  const MemoryRange window = {DisAddress, NextPageAddress - DisAddress};
  if (!ranges_meet(changed, window)) return;
  load_window_pages(DisAddress);
  NextPageAddress = paint_split_disassembly(DisAddress);
}

void act_on_menu(int item)
{
  uint32_t offset = 0;
  switch (item) {
    case 1:
      if (menu_address_entry(1, &DisAddress) != ENTRY_DONE) break;
      load_window_pages(DisAddress);
      NextPageAddress = paint_split_disassembly(DisAddress);
      break;
    case 3: {
      const MemoryRange changed = memory_set();
      if (ScreenSize.rows < 37) {
        // The dialog covered column 45 to 70 of rows 1 to 24: the flag rows
        // of the register window begin in column 70.
        paint_fpu_window(45, 1);
        paint_control_window(58, 12);
        paint_breakpoint_window(45, 12);
        paint_register_window();
        repaint_menu();
      }
      show_changed_code(changed);
      break;
    }
    case 4:
      show_changed_code(fill_memory());
      repaint_menu();
      break;
    case 5: go_program(); break;
    case 6:
    case 7: {
      RunWindow window{DisAddress, NextPageAddress};
      take_window(run_steps(item == 6 ? CMD_TRACE : CMD_JUMP, &window, CommandScreenView), window);
      break;
    }
    case 8:
      if (!ask_load_offset(&offset)) break;
      load_srecords(offset);
      paint_register_window();   // an ELF program's entry is offered as PC
      break;
    case 9:
      if (ask_load_offset(&offset)) load_intel_hex(offset);
      break;
  }
}

}  // namespace

int act_on_selection()
{
  if (SelectionGroup == GROUP_MENU) {
    if (SelectedItem == 2) {
      if (menu_address_entry(2, &DumpAddress) != ENTRY_DONE) return 0;
      ScreenState = DumpScreen;
      console_clear();
      return 1;
    }
    act_on_menu(SelectedItem);
  } else if (SelectionGroup <= GROUP_REGISTERS) {
    edit_register(SelectionGroup, SelectedItem);
  }
  return 0;
}

void toggle_marked_breakpoint()
{
  if (toggle_breakpoint(line_address(LineMark)) < 0) return show_breakpoints_full();
  const ScreenGroup& g = ScreenGroups[GROUP_BREAKPOINTS];
  paint_breakpoint_window(g.column, g.row);
  paint_marked_line(LineMark, shared_attributes().line_mark);
}

void run_to_marked_line()
{
  RunWindow window{DisAddress, NextPageAddress};
  take_window(run_to(line_address(LineMark), &window, CommandScreenView), window);
  const ScreenGroup& g = ScreenGroups[GROUP_BREAKPOINTS];
  paint_breakpoint_window(g.column, g.row);
}

void step_over_call()
{
  RunWindow window{DisAddress, NextPageAddress};
  take_window(step_over(&window, CommandScreenView), window);
}

void read_back_registers()
{
  // The breakpoints are the user's table, not the target's copy, which still
  // holds the extra breakpoint of the last g or n.
  uint8_t before[REG_COMMAND_BLOCK];
  std::memcpy(before, RegisterImage, sizeof before);
  refresh_registers();
  std::memcpy(RegisterImage + REG_BP0, before + REG_BP0, REG_COMMAND_BLOCK - REG_BP0);
  paint_step_registers(before);
  const ScreenGroup& g = ScreenGroups[GROUP_BREAKPOINTS];
  paint_breakpoint_window(g.column, g.row);
  renew_link_message();   // as after a step: the report of an earlier stop goes
}
