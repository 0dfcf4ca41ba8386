// Where each selectable item of the command screen stands: its label, its
// value in RegisterImage and both machines' attributes. The window painters,
// the item highlight and the value entry all read these tables.
#pragma once

#include <cstdint>

struct ScreenItem {
  const char* label;
  int column, row;            // of the label, from the window origin
  unsigned label_attribute[2];   // PC/AT, PC-9801
  int offset;                 // of the value in RegisterImage; -1 for menu items
  int bytes;
  int value_column;           // from the window origin
  unsigned value_attribute[2];
};

struct ScreenGroup {
  const ScreenItem* items;
  int count;                  // selectable items
  int column, row;            // the window origin the main loop uses
};

enum GroupNumber { GROUP_MENU = 0, GROUP_BREAKPOINTS = 1, GROUP_CONTROL = 2, GROUP_FPU = 3,
                   GROUP_REGISTERS = 4, GROUP_DISASSEMBLY = 5 };
constexpr int GROUP_COUNT = 6;

// Groups 0 to 4; the command menu's table also holds "Exit  [q]   " after its
// nine items.
extern const ScreenGroup ScreenGroups[GROUP_DISASSEMBLY];
constexpr int MENU_LABELS = 10;

int host_column();   // 0 on the PC/AT, 1 on the PC-9801: the column of the attribute pairs
inline unsigned label_attribute(const ScreenItem& item) { return item.label_attribute[host_column()]; }
inline unsigned value_attribute(const ScreenItem& item) { return item.value_attribute[host_column()]; }

// Writes an item's label at the origin given.
void paint_label(const ScreenItem& item, int column, int row, unsigned attribute);
