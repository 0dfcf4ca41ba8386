// Space on the command screen: the menu's commands and the register edits.
#pragma once

// 1 when the screen must be redrawn (DUMP), else 0.
int act_on_selection();
