#include "src/state/screen_state.h"

#include <algorithm>
#include <iterator>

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

void screen_state_reset()
{
  ScreenSize = {80, 25};
  DisAddress = NextPageAddress = DumpAddress = 0x400;
  ScreenState = ReturnState = CommandScreen;
  SelectionGroup = SelectedItem = LineMark = PreviousLineMark = 0;
  std::fill(std::begin(PageHistory), std::end(PageHistory), 0);
  PageHistory[1] = 0x400;
  HistoryTop = 1;
}
