// The four register windows of the command screen and the two ways of
// changing a value from it. Every value is shown byte by byte as it lies in
// RegisterImage (big-endian), so the windows never form host integers.
#include "src/screen/register_windows.h"

#include <algorithm>
#include <iterator>
#include <cstdio>

#include "platform/console/console.h"
#include "src/disasm/fpu/real_format.h"
#include "src/link/protocol.h"
#include "src/screen/disasm_window.h"
#include "src/screen/layout.h"
#include "src/state/paint.h"
#include "src/state/screen_state.h"
#include "src/state/value_entry.h"

namespace {

struct FlagColours {
  unsigned names, digits, help, help_blank, marked_pc;
  unsigned fp_entry[3];
};
constexpr FlagColours FlagsPcat = {0x4F, 0x5F, 0x3F, 0x3F, 0xF0, {0x1F, 0x3F, 0x0F}};
constexpr FlagColours FlagsPc98 = {0x204, 0x07, 0x205, 0x07, 0x07, {0x207, 0x207, 0x206}};

constexpr int FP_WORD_COLUMNS[3] = {47, 55, 63};

// The register bytes that the last step (or read-back) changed, shown in the
// changed colour until the next one.
bool ChangedBytes[REG_BP0];
uint8_t ChangedBits[2];   // SR's two bytes as they were before the step
bool FpDecimal;   // FP0-FP7 as decimal values, FPSR's bits by name

// A changed value keeps its background and turns yellow.
unsigned changed_attribute(unsigned normal)
{
  return Host == HOST_PC98 ? (normal & ~0x7u) | 0x06 : (normal & 0xF0) | 0x0E;
}

bool bytes_changed(int offset, int bytes)
{
  for (int i = offset; i < offset + bytes && i < REG_BP0; ++i)
    if (ChangedBytes[i]) return true;
  return false;
}

unsigned item_value_attribute(const ScreenItem& item)
{
  unsigned a = value_attribute(item);
  return bytes_changed(item.offset, item.bytes) ? changed_attribute(a) : a;
}

// The set bits of FPSR's condition and exception bytes by name, cut to the
// value's place and the blanks after it.
constexpr const char* FpsrBitNames[16] = {
    "INEX1", "INEX2", "DZ", "UNFL", "OVFL", "OPERR", "SNAN", "BSUN",   // bits 8-15
    nullptr, nullptr, nullptr, nullptr, "NAN", "I", "Z", "N",          // bits 24-27
};
constexpr int FPSR_NAMES_WIDTH = 18;

void paint_fpsr_names(int column, int row, unsigned attribute)
{
  char text[64] = {};
  int n = 0;
  const uint32_t fpsr = image_long(REG_FPSR);
  for (int i = 15; i >= 0; --i) {
    const char* name = FpsrBitNames[i];
    if (!name || !(fpsr >> (i < 8 ? 8 + i : 16 + i) & 1)) continue;
    if (n) text[n++] = ' ';
    for (; *name && n < 60; ++name) text[n++] = *name;
  }
  write_blanks(column, row, attribute, FPSR_NAMES_WIDTH);
  write_cut(column, row, attribute, n ? text : "-", FPSR_NAMES_WIDTH);
}

// An extended register as the disassembler writes an extended immediate,
// over the 24 digits of the hex form; a blank stands for the plus sign, so
// the value stays apart from the register's name.
void paint_fp_decimal(int column, int row, unsigned attribute, int offset)
{
  char text[REAL_TEXT_CAPACITY];
  real_text(RealFormat::Extended, RegisterImage + offset, text);
  const char* value = text[0] == '#' ? text + 1 : text;
  write_blanks(column, row, attribute, 24);
  write_cut(value[0] == '-' ? column : column + 1, row, attribute, value, value[0] == '-' ? 24 : 23);
}

// The FPU values the decimal view shows otherwise than in hex.
bool shown_as_decimal(const ScreenItem& item)
{
  return FpDecimal && (item.bytes == 12 || item.offset == REG_FPSR);
}

// Label and value of one item from a window origin.
void paint_item(const ScreenItem& item, int column, int row)
{
  paint_label(item, column, row, label_attribute(item));
  const int value_column = column + item.value_column;
  const unsigned attribute = item_value_attribute(item);
  if (shown_as_decimal(item) && item.bytes == 12)
    return paint_fp_decimal(value_column, row + item.row, attribute, item.offset);
  if (shown_as_decimal(item)) return paint_fpsr_names(value_column, row + item.row, attribute);
  write_hex_bytes(value_column, row + item.row, attribute, RegisterImage + item.offset, item.bytes);
}

// A value the decimal view shows is typed in hex: its hex form takes the
// place of the decimal one first, so that no digits of that stand beside the
// fields.
void show_hex_for_entry(const ScreenItem& item, int column, int row, unsigned attribute)
{
  if (!shown_as_decimal(item)) return;
  write_blanks(column, row, attribute, item.bytes == 12 ? 24 : FPSR_NAMES_WIDTH);
  write_hex_bytes(column, row, attribute, RegisterImage + item.offset, item.bytes);
}

void paint_group(int group, int column, int row)
{
  const ScreenGroup& g = ScreenGroups[group];
  for (int i = 0; i < g.count; ++i) paint_item(g.items[i], column, row);
}

// One SR byte as eight digits 1 and 0, bit 7 first, then three blanks; a bit
// the last step changed in the changed colour.
void paint_flag_row(int row, int offset, unsigned attribute)
{
  const uint8_t bits = RegisterImage[offset];
  const uint8_t changed = ChangedBytes[offset] ? uint8_t(bits ^ ChangedBits[offset - REG_SR]) : 0;
  console_gotoxy(70, row);
  for (int i = 7; i >= 0; --i) {
    console_set_attribute(changed >> i & 1 ? changed_attribute(attribute) : attribute);
    console_putch(bits >> i & 1 ? '1' : '0');
  }
  write_blanks_here(attribute, 3);
}

// The typed value into RegisterImage; the field shows what was typed, or
// the old value when cancelled (then false).
bool edit_value(const ScreenGroup& g, const ScreenItem& it, int row, unsigned shown)
{
  if (it.bytes == 12) {
    // An extended value is typed as three 32-bit words, stored together
    // once the third is in; a cancelled word puts all three back.
    const FlagColours& f = for_host(FlagsPcat, FlagsPc98);
    char before[3][9];
    uint32_t words[3];
    for (int w = 0; w < 3; ++w) {
      words[w] = image_long(it.offset + 4 * w);
      std::snprintf(before[w], sizeof before[w], "%08x", unsigned(words[w]));
    }
    for (int w = 0; w < 3; ++w) {
      EntryField field = {ENTRY_HEX32, FP_WORD_COLUMNS[w], row, f.fp_entry[w], before[w], shown};
      if (enter_value(field, &words[w]) != ENTRY_DONE) {
        write_hex_bytes(FP_WORD_COLUMNS[0], row, shown, RegisterImage + it.offset, it.bytes);
        return false;
      }
    }
    for (int w = 0; w < 3; ++w) set_image_long(it.offset + 4 * w, words[w]);
    return true;
  }
  // What the field shows: the bytes, SR's two right-aligned behind four blanks.
  char before[9];
  const uint8_t* b = RegisterImage + it.offset;
  if (it.bytes == 2) std::snprintf(before, sizeof before, "    %02x%02x", b[0], b[1]);
  else std::snprintf(before, sizeof before, "%02x%02x%02x%02x", b[0], b[1], b[2], b[3]);
  uint32_t v = 0;
  EntryField field = {ENTRY_HEX32, g.column + it.value_column, row, shared_attributes().entry, before, shown};
  if (enter_value(field, &v) != ENTRY_DONE) return false;
  if (it.offset == REG_SR) v = (v & 0xFFFF) << 16;   // SR, then the two bytes after it set to 0
  set_image_long(it.offset, v);
  return true;
}

// The SR bit names and the bits of its two bytes, beside the registers.
void paint_flag_rows()
{
  const FlagColours& f = for_host(FlagsPcat, FlagsPc98);
  write_at(70, 19, f.names, "TtSM.210   ");
  paint_flag_row(20, REG_SR, f.digits);
  write_at(70, 21, f.names, "...XNZVC   ");
  paint_flag_row(22, REG_SR + 1, f.digits);
}

}  // namespace

void paint_register_window()
{
  const ScreenGroup& g = ScreenGroups[GROUP_REGISTERS];
  const FlagColours& f = for_host(FlagsPcat, FlagsPc98);
  for (int i = 0; i < g.count; ++i) {
    const ScreenItem& item = g.items[i];
    paint_label(item, g.column, g.row, label_attribute(item));
    console_puts(" ");
    console_gotoxy(g.column + item.value_column, g.row + item.row);
    console_set_attribute(item_value_attribute(item));
    if (item.offset == REG_SR) console_puts("    ");   // SR's two bytes stand right-aligned
    for (int k = 0; k < item.bytes; ++k) console_printf("%02x", RegisterImage[item.offset + k]);
  }
  paint_flag_rows();
  write_at(70, 23, f.help, "HELP[End]  ");
  write_blanks(70, 24, f.help_blank, 11);
  console_gotoxy(ScreenSize.columns, ScreenSize.rows);
}

void paint_fpu_window(int column, int row)
{
  paint_group(GROUP_FPU, column, row);
  const ScreenGroup& g = ScreenGroups[GROUP_FPU];
  for (int i = 8; i < g.count; ++i) {
    const ScreenItem& item = g.items[i];
    if (FpDecimal && item.offset == REG_FPSR) continue;   // the names run on there
    console_gotoxy(column + item.value_column + 2 * item.bytes, row + item.row);
    write_blanks_here(value_attribute(item), 10);
  }
}

void paint_breakpoint_window(int column, int row) { paint_group(GROUP_BREAKPOINTS, column, row); }

void paint_control_window(int column, int row) { paint_group(GROUP_CONTROL, column, row); }

void edit_register(int group, int item)
{
  if (group < GROUP_BREAKPOINTS || group > GROUP_REGISTERS) return;
  const ScreenGroup& g = ScreenGroups[group];
  if (item < 1 || item > g.count) return;
  const ScreenItem& it = g.items[item - 1];
  const int row = g.row + it.row;
  const unsigned shown = value_attribute(it);
  show_hex_for_entry(it, g.column + it.value_column, row, shown);
  if (edit_value(g, it, row, shown)) {
    // A value typed over is not one the last step changed; the SR flag rows
    // show the new bits.
    for (int i = it.offset; i < it.offset + it.bytes && i < REG_BP0; ++i) ChangedBytes[i] = false;
    if (it.offset == REG_SR) paint_flag_rows();
  }
  if (shown_as_decimal(it)) paint_item(it, g.column, g.row);   // stored or not, as the view shows values
}

void take_marked_address(int group, int item, int line)
{
  if (line < 0 || line >= LINE_SLOTS) return;
  uint32_t address = LineAddressTable[line];
  if (group == GROUP_BREAKPOINTS && item >= 1 && item <= 8) {
    set_image_long(REG_BP0 + 4 * (item - 1), address);
    const ScreenGroup& g = ScreenGroups[GROUP_BREAKPOINTS];
    paint_breakpoint_window(g.column, g.row);
  } else if (group == GROUP_REGISTERS && item == 17) {
    set_image_long(REG_PC, address);
    write_hex_bytes(73, 17, for_host(FlagsPcat, FlagsPc98).marked_pc, RegisterImage + REG_PC, 4);
  }
}

void paint_step_registers(const uint8_t* before)
{
  for (int i = 0; i < REG_BP0; ++i) ChangedBytes[i] = before[i] != RegisterImage[i];
  ChangedBits[0] = before[REG_SR];
  ChangedBits[1] = before[REG_SR + 1];
  paint_fpu_window(45, 1);
  paint_control_window(58, 12);
  paint_register_window();
}

void toggle_fp_view()
{
  FpDecimal = !FpDecimal;
  paint_fpu_window(45, 1);
}

void register_windows_reset()
{
  std::fill(std::begin(ChangedBytes), std::end(ChangedBytes), false);
  FpDecimal = false;
}
