// The fixed help text in the left 44 columns of every row.
#pragma once

void paint_help_screen();
