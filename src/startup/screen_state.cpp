#include "src/startup/screen_state.h"

#include "src/disasm/disasm.h"
#include "src/link/protocol.h"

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

void load_code_page(uint32_t address, int offset)
{
  read_page(address);   // an abandoned read leaves the old page, which is used as it is
  for (int i = 0; i < 256; ++i) CodeWindow[offset + i] = uint8_t(MemoryPage[i]);
}

void load_window_pages(uint32_t address)
{
  load_code_page(address, 0);
  load_code_page(address + 256, 256);
}
