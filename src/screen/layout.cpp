#include "src/screen/layout.h"

#include "src/drivers/link_driver.h"
#include "src/link/protocol.h"
#include "src/state/paint.h"

namespace {

// A menu label: value offset -1.
#define MENU(label, column, row, at, n98) {label, column, row, {at, n98}, -1, 0, 0, {0, 0}}
constexpr ScreenItem MenuItems[MENU_LABELS] = {
    MENU("DIS ", 0, 0, 0x3F, 0x206),
    MENU("DUMP", 0, 1, 0xB0, 0x205),
    MENU("memory set  ", 0, 2, 0x3F, 0x206),
    MENU("fill memory ", 0, 3, 0xB0, 0x205),
    MENU("go  program ", 0, 4, 0x3F, 0x206),
    MENU("trace       ", 12, 0, 0xB0, 0x205),
    MENU("jump        ", 12, 1, 0x3F, 0x206),
    MENU("s file load ", 12, 2, 0xB0, 0x205),
    MENU("h file load ", 12, 3, 0x3F, 0x206),
    MENU("Exit  [q]   ", 12, 4, 0xB0, 0x205),
};
#undef MENU

#define BP(i, value_at, value_98) \
  {"BP" #i, 0, i, {0x2F, 0x202}, REG_BP0 + 4 * i, 4, 3, {value_at, value_98}}
constexpr ScreenItem BreakpointItems[8] = {
    BP(0, 0x83, 0x02), BP(1, 0x8B, 0x03), BP(2, 0x83, 0x02), BP(3, 0x8B, 0x03),
    BP(4, 0x83, 0x02), BP(5, 0x8B, 0x03), BP(6, 0x83, 0x02), BP(7, 0x8B, 0x03),
};
#undef BP

#define CONTROL(label, i, label_at, value_at, value_98) \
  {label, 0, i, {label_at, 0x201}, REG_MSP + 4 * i, 4, 3, {value_at, value_98}}
constexpr ScreenItem ControlItems[8] = {
    CONTROL("MSP", 0, 0x1F, 0x8F, 0x07), CONTROL("USP", 1, 0x9F, 0x87, 0x03),
    CONTROL("ISP", 2, 0x1F, 0x8F, 0x07), CONTROL("VBR", 3, 0x9F, 0x87, 0x03),
    CONTROL("SFC", 4, 0x1F, 0x8F, 0x07), CONTROL("DFC", 5, 0x9F, 0x87, 0x03),
    CONTROL("CAC", 6, 0x1F, 0x8F, 0x07), CONTROL("CAA", 7, 0x9F, 0x87, 0x03),
};
#undef CONTROL

#define FP(i, value_at, value_98) \
  {"F" #i, 0, i, {0x4F, 0x203}, REG_FP0 + 12 * i, 12, 2, {value_at, value_98}}
constexpr ScreenItem FpuItems[11] = {
    FP(0, 0x8F, 0x07), FP(1, 0x87, 0x03), FP(2, 0x8F, 0x07), FP(3, 0x87, 0x03),
    FP(4, 0x8F, 0x07), FP(5, 0x87, 0x03), FP(6, 0x8F, 0x07), FP(7, 0x87, 0x03),
    {"FPCR  ", 0, 8, {0x9F, 0x201}, REG_FPCR, 4, 6, {0x8F, 0x03}},
    {"FPSR  ", 0, 9, {0x1F, 0x201}, REG_FPSR, 4, 6, {0x87, 0x03}},
    {"FPIAR ", 0, 10, {0x9F, 0x201}, REG_FPIAR, 4, 6, {0x8F, 0x03}},
};
#undef FP

#define DATA(i, value_at, value_98) \
  {"D" #i, 0, i, {0x4F, 0x207}, REG_D0 + 4 * i, 4, 2, {value_at, value_98}}
#define ADDR(i, value_at, value_98) \
  {"A" #i, 0, 8 + i, {0x1F, 0x203}, REG_A0 + 4 * i, 4, 2, {value_at, value_98}}
constexpr ScreenItem RegisterItems[18] = {
    DATA(0, 0x8F, 0x07), DATA(1, 0x87, 0x03), DATA(2, 0x8F, 0x07), DATA(3, 0x87, 0x03),
    DATA(4, 0x8F, 0x07), DATA(5, 0x87, 0x03), DATA(6, 0x8F, 0x07), DATA(7, 0x87, 0x03),
    ADDR(0, 0x8F, 0x07), ADDR(1, 0x87, 0x03), ADDR(2, 0x8F, 0x07), ADDR(3, 0x87, 0x03),
    ADDR(4, 0x8F, 0x07), ADDR(5, 0x87, 0x03), ADDR(6, 0x8F, 0x07), ADDR(7, 0x87, 0x03),
    {"PC", 0, 16, {0x4F, 0x206}, REG_PC, 4, 2, {0x8F, 0x07}},
    {"SR", 0, 17, {0x5F, 0x205}, REG_SR, 2, 2, {0x87, 0x07}},
};
#undef DATA
#undef ADDR

}  // namespace

const ScreenGroup ScreenGroups[GROUP_DISASSEMBLY] = {
    {MenuItems, 9, 45, 20},
    {BreakpointItems, 8, 45, 12},
    {ControlItems, 8, 58, 12},
    {FpuItems, 11, 45, 1},
    {RegisterItems, 18, 71, 1},
};

int host_column() { return Host == HOST_PC98 ? 1 : 0; }

void paint_label(const ScreenItem& item, int column, int row, unsigned attribute)
{
  write_at(column + item.column, row + item.row, attribute, item.label);
}
