// Start-up and the main loop. The outer level paints the current screen
// once per redraw request; the inner level polls the keyboard and handles
// the keys, ending with a redraw request when what is shown must change.
#include "src/startup/startup.h"

#include <cstring>

#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "src/disasm/disasm.h"
#include "src/drivers/link_driver.h"
#include "src/link/protocol.h"
#include "src/link/run_control.h"
#include "src/link/terminal_mode.h"
#include "src/screen/command_window.h"
#include "src/screen/disasm_window.h"
#include "src/screen/dump_window.h"
#include "src/screen/help_screen.h"
#include "src/screen/register_windows.h"
#include "src/startup/menu_actions.h"
#include "src/state/keys.h"
#include "src/state/paint.h"
#include "src/state/screen_state.h"

namespace {

constexpr int ESC = 27;
constexpr int EXIT_STATUS = 1;
constexpr uint16_t COM2_BASE = 0x2F8;
constexpr uint32_t START_ADDRESS = 0x400;

// ---- messages (Shift-JIS) ----
// \n画面 %d x %d\n
constexpr const char* MSG_SCREEN = "\n\x89\xe6\x96\xca %d x %d\n";
// \n画面 %d x %d\r\n
constexpr const char* MSG_SCREEN_98 = "\n\x89\xe6\x96\xca %d x %d\r\n";
// 通信ポ−ト com2 のアドレスが 2F8 と異なるので終了します\n
constexpr const char* MSG_BAD_PORT =
    "\x92\xca\x90M\x83|\x81|\x83g com2 \x82\xcc\x83" "A\x83h\x83\x8c\x83X\x82\xaa 2F8 "
    "\x82\xc6\x88\xd9\x82\xc8\x82\xe9\x82\xcc\x82\xc5\x8fI\x97\xb9\x82\xb5\x82\xdc\x82\xb7\n";
// 何かキ−を押して下さい\n
constexpr const char* MSG_PRESS_KEY = "\x89\xbd\x82\xa9\x83L\x81|\x82\xf0\x89\x9f\x82\xb5\x82\xc4\x89\xba\x82\xb3\x82\xa2\n";
// タ−ゲットをパソコンの RS232C のチャンネル２に接続していますか\n
constexpr const char* MSG_CONNECTED =
    "\x83^\x81|\x83Q\x83" "b\x83g\x82\xf0\x83p\x83\\\x83R\x83\x93\x82\xcc RS232C \x82\xcc\x83`\x83\x83\x83\x93"
    "\x83l\x83\x8b\x82Q\x82\xc9\x90\xda\x91\xb1\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x82\xa9\n";
// タ−ゲットをパソコンの RS232C に接続していますか\n
constexpr const char* MSG_CONNECTED_98 =
    "\x83^\x81|\x83Q\x83" "b\x83g\x82\xf0\x83p\x83\\\x83R\x83\x93\x82\xcc RS232C "
    "\x82\xc9\x90\xda\x91\xb1\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x82\xa9\n";
// RS232C : 9600 bps 1 stopbit ﾊﾟﾘﾃｨ ﾅｼ\n
constexpr const char* MSG_LINE = "RS232C : 9600 bps 1 stopbit \xca\xdf\xd8\xc3\xa8 \xc5\xbc\n";
// タ−ゲットで KESTREL が動作していますか\n
constexpr const char* MSG_MONITOR =
    "\x83^\x81|\x83Q\x83" "b\x83g\x82\xc5 KESTREL \x82\xaa\x93\xae\x8d\xec\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x82\xa9\n";
// 準備が出来たら何かキ−を押して下さい\n\n
constexpr const char* MSG_READY =
    "\x8f\x80\x94\xf5\x82\xaa\x8fo\x97\x88\x82\xbd\x82\xe7\x89\xbd\x82\xa9\x83L\x81|\x82\xf0\x89\x9f\x82\xb5"
    "\x82\xc4\x89\xba\x82\xb3\x82\xa2\n\n";
// 中止するときは 
constexpr const char* MSG_ABORT_1 = "\x92\x86\x8e~\x82\xb7\x82\xe9\x82\xc6\x82\xab\x82\xcd ";
constexpr const char* MSG_ABORT_KEY = "[Esc]";
//  を押して下さい\r\n\n
constexpr const char* MSG_ABORT_2 = " \x82\xf0\x89\x9f\x82\xb5\x82\xc4\x89\xba\x82\xb3\x82\xa2\r\n\n";
// タ−ゲットと通信します\n
constexpr const char* MSG_TALKING = "\x83^\x81|\x83Q\x83" "b\x83g\x82\xc6\x92\xca\x90M\x82\xb5\x82\xdc\x82\xb7\n";
// タ−ゲットと通信します\r\n
constexpr const char* MSG_TALKING_98 = "\x83^\x81|\x83Q\x83" "b\x83g\x82\xc6\x92\xca\x90M\x82\xb5\x82\xdc\x82\xb7\r\n";

// What differs between the two machines' start-up screens.
struct StartColours {
  unsigned screen_size;   // PC-9801 only: the size is written, not printed
  unsigned abort_text, abort_key, talking;
};
constexpr StartColours StartPcat = {0, 0x08, 0xE6, 0xE0};
constexpr StartColours StartPc98 = {0x0F, 0x0F, 0xEE, 0x20E};

bool pc98() { return Host == HOST_PC98; }

// Clears the screen for a full paint of the current one. The command screen's
// windows leave cells between them unpainted: those get the window colour,
// not whatever colour was written last (the start-up message, terminal mode).
void clear_screen()
{
  console_clear();
  if (ScreenState == CommandScreen)
    for (int row = 1; row < ScreenSize.rows; ++row) write_blanks(43, row, shared_attributes().window, 38);
}

// One key without echo, taken whole (an extended key, a double-byte character).
int wait_key()
{
  KeyPress key = read_keypress();
  return key.second >= 0 ? -1 : key.code;
}

// The dialogue before the link is opened. false when the program must end.
bool greet_user()
{
  const StartColours& c = for_host(StartPcat, StartPc98);
  int columns = 80, rows = 25;
  console_text_info(&columns, &rows);
  ScreenSize = {columns, rows};
  if (pc98()) {
    console_set_attribute(c.screen_size);
    console_printf(MSG_SCREEN_98, columns, rows);
  } else {
    std_printf(MSG_SCREEN, columns, rows);
    uint16_t port = peek_word(0x40, 2);
    std_printf("\ncom2 : port %x\n\n", port);
    if (port != COM2_BASE) {
      std_printf("%s", MSG_BAD_PORT);
      std_printf("%s", MSG_PRESS_KEY);
      wait_key();
      return false;
    }
  }
  std_printf("%s", pc98() ? MSG_CONNECTED_98 : MSG_CONNECTED);
  std_printf("%s", MSG_LINE);
  std_printf("%s", MSG_MONITOR);
  std_printf("%s", MSG_READY);
  write_here(c.abort_text, MSG_ABORT_1);
  write_here(c.abort_key, MSG_ABORT_KEY);
  write_here(c.abort_text, MSG_ABORT_2);
  if (wait_key() == ESC) return false;
  write_here(c.talking, pc98() ? MSG_TALKING_98 : MSG_TALKING);
  int opened = serial_open();
  if (pc98()) {
    if (opened != 0) {
      std_printf("com error \n");
      return false;
    }
    std_printf("com ok \n");
    assign_keys();
  }
  return true;
}

// false when the target did not answer and the user gave up (ESC ends the
// start-up as at the readiness prompt), or the line has gone.
bool first_reads()
{
  std::memset(CodeWindow, 0, sizeof CodeWindow);
  load_window_pages(START_ADDRESS);
  if (link_given_up()) return false;
  DisAddress = DumpAddress = START_ADDRESS;
  PageHistory[1] = START_ADDRESS;
  HistoryTop = 1;
  ScreenState = ReturnState = CommandScreen;
  SelectionGroup = SelectedItem = LineMark = PreviousLineMark = 0;
  clear_screen();
  return refresh_registers();
}

// ---- keys ----
enum Action {
  NO_ACTION, SPACE_KEY, MARK_KEY, QUIT_KEY, F1_KEY, F2_KEY, F3_KEY, F4_KEY,
  UP_KEY, DOWN_KEY, LEFT_KEY, RIGHT_KEY, PAGE_UP_KEY, PAGE_DOWN_KEY, END_KEY,
  BREAKPOINT_KEY, RUN_TO_KEY, STEP_OVER_KEY, READ_BACK_KEY, SHOW_PC_KEY, FP_VIEW_KEY,
};
constexpr int EXTENDED = 0x100;   // a scan code after a 0 byte
struct KeyBinding {
  int code;
  Action action;
};
constexpr KeyBinding PcatKeys[] = {
    {0x20, SPACE_KEY}, {0x2A, MARK_KEY}, {0x71, QUIT_KEY},
    {EXTENDED | SCAN_F1, F1_KEY}, {EXTENDED | SCAN_F2, F2_KEY}, {EXTENDED | SCAN_F3, F3_KEY},
    {EXTENDED | SCAN_F4, F4_KEY}, {EXTENDED | SCAN_UP, UP_KEY}, {EXTENDED | SCAN_DOWN, DOWN_KEY},
    {EXTENDED | SCAN_LEFT, LEFT_KEY}, {EXTENDED | SCAN_RIGHT, RIGHT_KEY},
    {EXTENDED | SCAN_PAGE_UP, PAGE_UP_KEY}, {EXTENDED | SCAN_PAGE_DOWN, PAGE_DOWN_KEY},
    {EXTENDED | SCAN_END, END_KEY},
    {'b', BREAKPOINT_KEY}, {'g', RUN_TO_KEY}, {'n', STEP_OVER_KEY}, {'r', READ_BACK_KEY},
    {'p', SHOW_PC_KEY}, {'f', FP_VIEW_KEY},
};
// The PC-9801 reads single bytes; the keys that give them are set by
// assign_keys and the machine's own codes.
constexpr KeyBinding Pc98Keys[] = {
    {0x20, SPACE_KEY}, {0x2A, MARK_KEY}, {0x71, QUIT_KEY},
    {0x53, F1_KEY}, {0x54, F2_KEY}, {0x55, F3_KEY}, {0x56, F4_KEY},
    {0x0B, UP_KEY}, {0x0A, DOWN_KEY}, {0x08, LEFT_KEY}, {0x0C, RIGHT_KEY},
    {0x49, PAGE_UP_KEY}, {0x51, PAGE_DOWN_KEY}, {0x5C, END_KEY},
    {'b', BREAKPOINT_KEY}, {'g', RUN_TO_KEY}, {'n', STEP_OVER_KEY}, {'r', READ_BACK_KEY},
    {'p', SHOW_PC_KEY}, {'f', FP_VIEW_KEY},
};

// Num Lock on, no Shift, Ctrl or Alt, Scroll Lock off; Caps Lock and Insert free.
bool shift_state_allows(uint8_t state)
{
  return (state & ~(SHIFT_CAPS_LOCK | SHIFT_INSERT)) == SHIFT_NUM_LOCK;
}

template <int N>
Action look_up(const KeyBinding (&table)[N], int code)
{
  for (const KeyBinding& binding : table)
    if (binding.code == code) return binding.action;
  return NO_ACTION;
}

// Between keys, and whenever the line wakes the key wait: a line that went
// or came back is reported, and a program started with go that has stopped
// brings its registers in.
void between_keys()
{
  link_watch();
  if (!stop_report_waiting()) return;
  link_new_command();
  catch_up_after_go(ScreenState == CommandScreen ? paint_step_registers : nullptr);
}

// The next key as an action; keys that do nothing give NO_ACTION. A
// double-byte character is one key, and none of the table's.
Action read_key()
{
  // The key wait sleeps until the keyboard or the line wakes it: the end of
  // a program started with go, and a line that goes or comes back, are seen
  // without a key.
  do between_keys();
  while (!key_waiting());
  KeyPress key = read_keypress();
  if (key.code != 0 && key.second >= 0) return NO_ACTION;
  if (pc98()) return look_up(Pc98Keys, key.code);
  if (!shift_state_allows(key.shift)) return NO_ACTION;
  return look_up(PcatKeys, key.code == 0 ? EXTENDED | key.second : key.code);
}

enum Redraw { REDRAW_FULL, REDRAW_PAGE, REDRAW_QUIT };

void beep() { std_printf("\a"); }

// The disassembly moves on to the address; Page Up comes back.
void move_disassembly_to(uint32_t address)
{
  PageHistory[HistoryTop + 1] = DisAddress;
  if (++HistoryTop > HISTORY_WRAP_ABOVE) HistoryTop = HISTORY_WRAP_TO;
  DisAddress = address;
  load_window_pages(DisAddress);
}

void page_down()
{
  if (ScreenState == DumpScreen) {
    DumpAddress += ScreenSize.rows > 34 ? 512 : 256;
    load_code_page(DumpAddress, 0);
    return;
  }
  move_disassembly_to(NextPageAddress);
}

void page_up()
{
  if (ScreenState == DumpScreen) {
    uint32_t step = ScreenSize.rows > 34 ? 512 : 256;
    if (DumpAddress >= step) DumpAddress -= step;
    load_code_page(DumpAddress, 0);
    return;
  }
  if (HistoryTop < 1) HistoryTop = 1;
  DisAddress = PageHistory[HistoryTop--];
  load_window_pages(DisAddress);
}

// The inner level: keys until one asks for a redraw (or `q`).
// The command screen's keys that act in place, without a redraw; on the
// other screens they do nothing.
struct InPlaceKey {
  Action action;
  void (*act)();
};
constexpr InPlaceKey InPlaceKeys[] = {
    {MARK_KEY, mark_to_register},         {UP_KEY, line_mark_up},
    {DOWN_KEY, line_mark_down},           {LEFT_KEY, next_group},
    {RIGHT_KEY, next_item},               {BREAKPOINT_KEY, toggle_marked_breakpoint},
    {RUN_TO_KEY, run_to_marked_line},     {STEP_OVER_KEY, step_over_call},
    {READ_BACK_KEY, read_back_registers}, {FP_VIEW_KEY, toggle_fp_view},
};

Redraw handle_keys()
{
  for (;;) {
    Action action = read_key();
    if (action != NO_ACTION) link_new_command();
    bool command = ScreenState == CommandScreen;
    const InPlaceKey* in_place = nullptr;
    for (const InPlaceKey& k : InPlaceKeys)
      if (k.action == action) in_place = &k;
    if (in_place) {
      if (command) in_place->act();
      continue;
    }
    switch (action) {
      case SPACE_KEY:
        if (command && act_on_selection()) return REDRAW_FULL;
        break;
      case QUIT_KEY: return REDRAW_QUIT;
      case F1_KEY:
        ScreenState = DisassemblyScreen;
        load_window_pages(DisAddress);
        beep();
        clear_screen();
        return REDRAW_FULL;
      case F2_KEY:
        ScreenState = DumpScreen;
        beep();
        clear_screen();
        return REDRAW_FULL;
      case F3_KEY:
        ScreenState = CommandScreen;
        beep();
        clear_screen();
        load_window_pages(DisAddress);
        return REDRAW_FULL;
      case F4_KEY:
        beep();
        give_back_held_keys();   // terminal mode reads the console itself
        terminal_mode();
        clear_screen();
        return REDRAW_FULL;
      case PAGE_UP_KEY:
      case PAGE_DOWN_KEY:
        beep();
        if (action == PAGE_UP_KEY) page_up();
        else page_down();
        return REDRAW_PAGE;
      case END_KEY:
        ReturnState = ScreenState;
        ScreenState = HelpScreen;
        beep();
        return REDRAW_FULL;
      case SHOW_PC_KEY:
        if (!command) break;
        move_disassembly_to(image_long(REG_PC));
        return REDRAW_PAGE;
      default: break;   // NO_ACTION and the keys of the table above
    }
  }
}

void paint_dump_screen()
{
  load_code_page(DumpAddress, 0);
  console_gotoxy(1, 1);
  paint_dump_block(DumpAddress);
  if (ScreenSize.rows > 34) {
    load_code_page(DumpAddress + 256, 0);
    console_gotoxy(1, 18);
    paint_dump_block(DumpAddress + 256);
  }
}

void paint_command_screen(Redraw redraw)
{
  if (redraw != REDRAW_PAGE) {
    paint_fpu_window(45, 1);
    paint_control_window(58, 12);
    paint_breakpoint_window(45, 12);
    paint_register_window();
  }
  paint_command_menu(45, 20, DisAddress, DumpAddress);
  NextPageAddress = paint_split_disassembly(DisAddress);
}

// The help screen stays until Enter (PC-9801: any key).
void wait_after_help()
{
  if (pc98()) {
    read_keypress();
  } else {
    give_back_held_keys();   // the line is the console's own
    std_getchar();
  }
}

// The outer level: one paint of the current screen.
void paint_screen(Redraw redraw)
{
  switch (ScreenState) {
    case DisassemblyScreen: NextPageAddress = paint_full_disassembly(DisAddress); break;
    case DumpScreen: paint_dump_screen(); break;
    case CommandScreen: paint_command_screen(redraw); break;
    case HelpScreen:
      paint_help_screen();
      wait_after_help();
      ScreenState = ReturnState;
      clear_screen();
      paint_screen(REDRAW_FULL);
      break;
  }
  show_link_message_again();   // what the link said during this command stays in view
}

void end_program()
{
  if (!pc98()) serial_flush();   // the PC-9801 close re-opens the port, which empties it
  serial_close();
  console_set_cursor(CURSOR_SOLID);
}

}  // namespace

int debugger_main()
{
  if (pc98()) link_prepare();
  link_start();
  if (!greet_user()) return EXIT_STATUS;
  if (!first_reads()) {
    end_program();
    return EXIT_STATUS;
  }
  // The first paint is the full command screen.
  for (Redraw redraw = REDRAW_FULL; redraw != REDRAW_QUIT; redraw = handle_keys()) paint_screen(redraw);
  end_program();
  return EXIT_STATUS;
}
