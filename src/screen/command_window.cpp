// The command menu and the two-level selection of the command screen: Left
// picks a window group (a yellow bar beside it), Right steps through its
// items, `*` takes the marked line's address. What space does is the main loop's.
#include "src/screen/command_window.h"

#include <cstdio>

#include "platform/console/console.h"
#include "src/link/protocol.h"
#include "src/screen/layout.h"
#include "src/screen/register_windows.h"
#include "src/state/paint.h"
#include "src/state/screen_state.h"
#include "src/state/value_entry.h"

namespace {

// A bar column from a first to a last row; last row 0 means rows-1.
struct BarCells {
  int column, first, last;
};
struct GroupBar {
  BarCells erase, draw;
};
constexpr GroupBar GroupBars[GROUP_COUNT] = {
    {{43, 1, 0}, {44, 20, 24}},
    {{44, 20, 24}, {44, 12, 19}},
    {{44, 12, 19}, {57, 12, 19}},
    {{57, 12, 19}, {44, 1, 11}},
    {{44, 1, 11}, {70, 1, 18}},
    {{70, 1, 18}, {43, 1, 0}},
};

void paint_bar(const BarCells& bar, unsigned attribute)
{
  int last = bar.last ? bar.last : ScreenSize.rows - 1;
  for (int row = bar.first; row <= last; ++row) write_blanks(bar.column, row, attribute, 1);
}

struct MenuColours {
  unsigned dis_address, dump_address;
};
constexpr MenuColours MenuPcat = {0x8F, 0x87};
constexpr MenuColours MenuPc98 = {0x07, 0x07};

void repaint_window(int group)
{
  const ScreenGroup& g = ScreenGroups[group];
  switch (group) {
    case GROUP_MENU: repaint_menu(); break;
    case GROUP_BREAKPOINTS: paint_breakpoint_window(g.column, g.row); break;
    case GROUP_CONTROL: paint_control_window(g.column, g.row); break;
    case GROUP_FPU: paint_fpu_window(g.column, g.row); break;
    case GROUP_REGISTERS: paint_register_window(); break;
  }
}

}  // namespace

void repaint_menu() { paint_command_menu(45, 20, DisAddress, DumpAddress); }

int menu_address_entry(int item, uint32_t* address)
{
  const MenuColours& c = for_host(MenuPcat, MenuPc98);
  char before[12];
  std::snprintf(before, sizeof before, "%8lx", (unsigned long)*address);
  EntryField field = {ENTRY_HEX32, 49, 19 + item, shared_attributes().entry, before,
                      item == 1 ? c.dis_address : c.dump_address};
  return enter_value(field, address);
}

void paint_command_menu(int column, int row, uint32_t dis_address, uint32_t dump_address)
{
  const ScreenItem* items = ScreenGroups[GROUP_MENU].items;
  const MenuColours& c = for_host(MenuPcat, MenuPc98);
  for (int i = 0; i < MENU_LABELS; ++i) {
    paint_label(items[i], column, row, label_attribute(items[i]));
    if (i == 0 || i == 1) {
      console_set_attribute(i == 0 ? c.dis_address : c.dump_address);
      console_printf("%8lx", static_cast<unsigned long>(i == 0 ? dis_address : dump_address));
    }
  }
}

void paint_group_bar(int group)
{
  if (group < 0 || group >= GROUP_COUNT) return;
  paint_bar(GroupBars[group].erase, shared_attributes().bar_erase);
  paint_bar(GroupBars[group].draw, shared_attributes().group_bar);
}

void highlight_item(int index, int group)
{
  if (group < 0 || group > GROUP_REGISTERS) return;
  const ScreenGroup& g = ScreenGroups[group];
  if (index < 0 || index >= g.count) return;
  const ScreenItem& before = g.items[index == 0 ? g.count - 1 : index - 1];
  paint_label(before, g.column, g.row, label_attribute(before));
  paint_label(g.items[index], g.column, g.row, shared_attributes().highlight);
}

void next_group()
{
  SelectionGroup = SelectionGroup >= GROUP_DISASSEMBLY ? GROUP_MENU : SelectionGroup + 1;
  if (SelectionGroup != GROUP_MENU) repaint_window(SelectionGroup - 1);
  paint_group_bar(SelectionGroup);
  // The erased bar of the register group ran over the FPU values' last column.
  if (SelectionGroup == GROUP_DISASSEMBLY) repaint_window(GROUP_FPU);
}

void next_item()
{
  if (SelectionGroup <= GROUP_REGISTERS) {
    if (SelectedItem >= ScreenGroups[SelectionGroup].count) SelectedItem = 0;
    highlight_item(SelectedItem, SelectionGroup);
  }
  ++SelectedItem;
}

void mark_to_register() { take_marked_address(SelectionGroup, SelectedItem, LineMark); }
