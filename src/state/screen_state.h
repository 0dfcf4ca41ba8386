// What every window shares: the screen size read at start, the addresses the
// disassembly and dump windows show, which screen is up, the command-window
// selection, the line mark and the page history; and the text attributes
// common to several windows, one table per machine.
#pragma once

#include <cstdint>

#include "src/drivers/link_driver.h"

struct ScreenGeometry {
  int columns;
  int rows;
};
extern ScreenGeometry ScreenSize;   // read once at start, never changed

enum ScreenKind { DisassemblyScreen = 0, DumpScreen = 1, CommandScreen = 2, HelpScreen = 3 };

extern uint32_t DisAddress;        // first address of the disassembly windows
extern uint32_t NextPageAddress;   // address after the last instruction of the latest paint
extern uint32_t DumpAddress;       // first address of the dump window
extern int ScreenState;            // a ScreenKind
extern int ReturnState;            // the screen to go back to after the help screen
extern int SelectionGroup;         // 0-5, the command-window group
extern int SelectedItem;           // 0 none, else the 1-based item last highlighted
extern int LineMark;               // marked line of the split disassembly window
extern int PreviousLineMark;

constexpr int HISTORY_SLOTS = 96;
constexpr int HISTORY_WRAP_ABOVE = 95;   // HistoryTop past this goes back to ...
constexpr int HISTORY_WRAP_TO = 50;
extern uint32_t PageHistory[HISTORY_SLOTS + 1];   // slots 1 to 96; slot 0 unused
extern int HistoryTop;                            // the slot the next Page Up takes

// Everything above as it is when the program starts, for a second run of
// the debugger in the same process (the test programs).
void screen_state_reset();

// Attributes that several windows share, by use. PC/AT: a colour byte (low
// nibble foreground, high nibble background, backgrounds 8-15 bright);
// PC-9801: a colour number 0-7 with 0x100 blink, 0x200 reverse, 0x400
// underline, 0x800 vertical rule.
struct SharedAttributes {
  unsigned window;            // window background, blank rows, most values
  unsigned alternate;         // alternate value rows
  unsigned entry;             // input field of a value entry
  unsigned highlight;         // highlighted menu item or register label
  unsigned group_bar;         // selection bar of the selected group
  unsigned bar_erase;         // erases a selection bar
  unsigned line_mark;         // the marked disassembly line
  unsigned breakpoint_line;   // a disassembly line at a breakpoint
  unsigned pc_line;           // the disassembly line at the program counter
  unsigned address;           // addresses in the disassembly and dump windows
};
constexpr SharedAttributes PcatAttributes = {0x8F, 0x87, 0x6E, 0x6E, 0xE0, 0x80, 0x9F, 0x4F, 0xCF, 0x1F};
constexpr SharedAttributes Pc98Attributes = {0x07, 0x03, 0x207, 0x204, 0x206, 0x00, 0x206, 0x204, 0x205, 0x206};
inline const SharedAttributes& shared_attributes()
{
  return Host == HOST_PC98 ? Pc98Attributes : PcatAttributes;
}
