// The help text: rows 1-23 fixed, blank rows down to the prompt on the
// bottom row. Each row is 44 columns, ending in the rule of column 44.
#include "src/screen/help_screen.h"

#include "src/state/paint.h"
#include "src/state/screen_state.h"

namespace {

// A row of one or two texts, the second written right after the first.
struct HelpRow {
  const char* first;
  const char* second;
  unsigned first_attribute[2];    // PC/AT, PC-9801
  unsigned second_attribute[2];
};

constexpr HelpRow HelpRows[23] = {
    {"MC68020/MC68881 remote debugger VER 1.0    |", nullptr, {0x6F, 0x206}, {0, 0}},
    {"F1   ", " dis assemble wind                    |", {0x5F, 0x204}, {0x1F, 0x07}},
    {"F2   ", " dump         wind                    |", {0x4F, 0x203}, {0x9F, 0x207}},
    {"F3   ", " command      wind                    |", {0x5F, 0x204}, {0x1F, 0x07}},
    {"\x81\xa9   ", " subwind select                       |", {0x4F, 0x203}, {0x9F, 0x207}},   // ←
    {"\x81\xa8   ", " command / register select            |", {0x5F, 0x204}, {0x1F, 0x07}},   // →
    {"space", " value set                            |", {0x4F, 0x203}, {0x9F, 0x207}},
    {"\x81\xaa\x81\xab ", " line mark                            |", {0x5F, 0x204}, {0x1F, 0x07}},   // ↑↓
    {" *   ", " BP0-BP7 / PC  line mark set          |", {0x4F, 0x203}, {0x9F, 0x207}},
    {"DIS  ", " dis assemble  address set            |", {0x3F, 0x204}, {0x8F, 0x07}},
    {"DUMP ", " memory dump   address set            |", {0xB0, 0x203}, {0x70, 0x207}},
    // 現在の PC で ﾄﾚ-ｽ
    {"trace", " \x8c\xbb\x8d\xdd\x82\xcc PC \x82\xc5 \xc4\xda-\xbd                    |", {0x3F, 0x204}, {0x8F, 0x07}},
    // 現在の PC で break point まで 非表示
    {"jump ", " \x8c\xbb\x8d\xdd\x82\xcc PC \x82\xc5 break point \x82\xdc\x82\xc5 \x94\xf1\x95\\\x8e\xa6 |",
     {0xB0, 0x203}, {0x70, 0x207}},
    // の ﾄﾚ-ｽ
    {"      \x82\xcc \xc4\xda-\xbd                              |", nullptr, {0x70, 0x207}, {0, 0}},
    {"s file load", " motorola S format data load    |", {0x3F, 0x204}, {0x8F, 0x07}},
    {"h file load", " intel HEX  format data load    |", {0xB0, 0x203}, {0x70, 0x207}},
    {"Page Up    ", " assemble / dump list up        |", {0x3F, 0x204}, {0x8F, 0x07}},
    {"Page Down  ", " assemble / dump list down      |", {0xB0, 0x203}, {0x70, 0x207}},
    // 《使い方》
    {"\x81s\x8eg\x82\xa2\x95\xfb\x81t                                 |", nullptr, {0x8F, 0x07}, {0, 0}},
    // 操作は全て F3 の command wind で行います.
    {"\x91\x80\x8d\xec\x82\xcd\x91S\x82\xc4 F3 \x82\xcc command wind \x82\xc5\x8ds\x82\xa2\x82\xdc\x82\xb7.  |",
     nullptr, {0x8F, 0x07}, {0, 0}},
    // ←で大項目を選択し、→で小項目を選択して
    {"\x81\xa9\x82\xc5\x91\xe5\x8d\x80\x96\xda\x82\xf0\x91I\x91\xf0\x82\xb5\x81"
     "A\x81\xa8\x82\xc5\x8f\xac\x8d\x80\x96\xda\x82\xf0\x91I\x91\xf0\x82\xb5\x82\xc4   |",
     nullptr, {0x8F, 0x07}, {0, 0}},
    // space を押し address あるいは data を設定
    {"space \x82\xf0\x89\x9f\x82\xb5 address \x82\xa0\x82\xe9\x82\xa2\x82\xcd data \x82\xf0\x90\xdd\x92\xe8  |",
     nullptr, {0x8F, 0x07}, {0, 0}},
    // します.
    {"\x82\xb5\x82\xdc\x82\xb7.                                    |", nullptr, {0x8F, 0x07}, {0, 0}},
};

// The command screen's letter keys, in the blank rows below the fixed text
// when there is room for all of them, else as one row.
constexpr const char* HelpMoves[] = {
    "b     BP set / clear   line mark           |",
    "g     go to            line mark           |",
    "n     trace / step over BSR JSR            |",
    "r     register read back                   |",
    "p     dis assemble  from PC                |",
    "f     FP0-FP7  hex / decimal               |",
};
constexpr int HELP_MOVES = sizeof HelpMoves / sizeof *HelpMoves;
constexpr const char* HelpMovesRow = "b BP  g go  n step  r reg  p PC  f FP      |";

constexpr unsigned HelpTail[2] = {0x8F, 0x07};
constexpr const char* HelpBlankRow = "                                           |";
constexpr const char* HelpPrompt[2] = {"push Enter key                             |",
                                       "push Return key                            |"};

}  // namespace

void paint_help_screen()
{
  int h = Host == HOST_PC98 ? 1 : 0;
  for (int i = 0; i < 23; ++i) {
    const HelpRow& row = HelpRows[i];
    write_at(1, i + 1, row.first_attribute[h], row.first);
    if (row.second) write_here(row.second_attribute[h], row.second);
  }
  for (int row = 24; row < ScreenSize.rows; ++row) write_at(1, row, HelpTail[h], HelpBlankRow);
  if (ScreenSize.rows - 24 >= HELP_MOVES) {
    for (int i = 0; i < HELP_MOVES; ++i) write_at(1, 24 + i, HelpTail[h], HelpMoves[i]);
  } else if (ScreenSize.rows > 24) {
    write_at(1, 24, HelpTail[h], HelpMovesRow);
  }
  write_at(1, ScreenSize.rows, HelpTail[h], HelpPrompt[h]);
}
