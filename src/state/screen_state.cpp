#include "src/state/screen_state.h"


ScreenGeometry ScreenSize = {80, 25};
uint32_t DisAddress = 0x400;
uint32_t NextPageAddress = 0x400;
uint32_t DumpAddress = 0x400;
int ScreenState = CommandScreen;
int ReturnState = CommandScreen;
int SelectionGroup = 0;
int SelectedItem = 0;
int LineMark = 0;
int PreviousLineMark = 0;
uint32_t PageHistory[HISTORY_SLOTS + 1] = {0, 0x400};
int HistoryTop = 1;
