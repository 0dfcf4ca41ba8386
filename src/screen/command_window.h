// The command menu, the group bars and item highlight, and the keys that
// work the selection on the command screen.
#pragma once

#include <cstdint>

void paint_command_menu(int column, int row, uint32_t dis_address, uint32_t dump_address);
void repaint_menu();   // at its place, with DisAddress and DumpAddress
// The DIS (item 1) or DUMP (item 2) address typed over the menu's value;
// ENTRY_DONE with the address, else the old one shown again.
int menu_address_entry(int item, uint32_t* address);
void paint_group_bar(int group);
void highlight_item(int index, int group);   // index 0-based
void next_group();          // Left
void next_item();           // Right
void mark_to_register();    // `*`
