// The disassembly windows. Each instruction is decoded once into DisasmLine,
// cut into rows (continuation rows begin with '>') kept in the line slots,
// and each row's words are written at fixed columns. The split window's line
// painters work from the slots alone, without decoding again. Where a
// symbol names an instruction's address, a label row with the name comes
// first; it belongs to that instruction (its address in the table).
#include "src/screen/disasm_window.h"

#include <cstdio>
#include <cstring>

#include "platform/console/console.h"
#include "src/disasm/disasm.h"
#include "src/link/protocol.h"
#include "src/link/run_control.h"
#include "src/state/paint.h"
#include "src/state/screen_state.h"
#include "src/symbols/symbols.h"
#include "src/text/text.h"

uint32_t LineAddressTable[LINE_SLOTS];

namespace {

constexpr int WORD_SIZE = 97;
constexpr int MAX_ROWS_PER_INSTRUCTION = 8;   // the longest instruction takes three
constexpr int OPERAND_LIMIT = 22;             // split window: columns 20-41

char LineSlot[LINE_SLOTS][LINE_SLOT_SIZE];
bool LabelSlot[LINE_SLOTS];   // the slot holds a label row: the name alone
int SlotCount;
// The line the split window shows in the program counter's colours, -1 for
// none: a PC changed by an edit leaves it there until the next step.
int PcLineShown = -1;

constexpr unsigned LabelColour[2] = {0x8E, 0x06};   // yellow, PC/AT and PC-9801

// Colours of a row's last words: the mnemonic (plain, a subroutine call, a
// floating-point instruction), the operands, and a lone last word (plain, or
// a return).
struct WordColours {
  unsigned mnemonic, call, fpu, operands, plain, ret;
};

struct FullColours {
  unsigned blank;
  int tail_blanks;              // blanks of the two bottom rows
  unsigned address, continuation;
  unsigned words[4];            // instruction words at columns 10, 14, 18, 22
  unsigned word6;               // operand text of a continuation row
  WordColours last;
};
constexpr FullColours FullPcat = {0x8F, 69, 0x1F, 0x8F, {0x8C, 0x80, 0x87, 0x8D}, 0x87,
                                  {0x8F, 0x8B, 0x8A, 0x87, 0x8F, 0x8C}};
constexpr FullColours FullPc98 = {0x00, 78, 0x206, 0x07, {0x05, 0x02, 0x03, 0x02}, 0x06,
                                  {0x07, 0x03, 0x02, 0x07, 0x07, 0x05}};

// Colours of one split-window row, by the kind of line.
struct SplitColours {
  unsigned blank, address, word6;
  WordColours last;
};
enum LineKind { ORDINARY = 0, BREAKPOINT_LINE = 1, PC_LINE = 2 };
constexpr SplitColours SplitPcat[3] = {
    {0x8F, 0x1F, 0x89, {0x8F, 0x8B, 0x8A, 0x80, 0x8F, 0x8C}},
    {0x4F, 0x4F, 0x49, {0x4F, 0x4B, 0x4A, 0x40, 0x4F, 0x4C}},
    {0xCF, 0xCF, 0xC9, {0xCF, 0xCB, 0xCA, 0xC0, 0xCF, 0xCC}},
};
constexpr SplitColours SplitPc98[3] = {
    {0x07, 0x206, 0x07, {0x07, 0x03, 0x02, 0x07, 0x07, 0x05}},
    {0x204, 0x204, 0x204, {0x204, 0x204, 0x204, 0x204, 0x204, 0x204}},
    {0x205, 0x205, 0x205, {0x205, 0x205, 0x205, 0x205, 0x205, 0x205}},
};
constexpr unsigned ContinuationAddress[2] = {0x8F, 0x07};   // word 1 of a continuation row
constexpr unsigned MarkedAddress[2] = {0x9F, 0x07};         // word 1 of a marked ordinary row
constexpr unsigned MarkedContinuation[2] = {0x9F, 0x206};

// Where a row's last words go, how much of them is shown, and the columns
// the operands have before the window's edge (for a branch target's name).
struct TailPlace {
  int mnemonic_column, operand_column, mnemonic_limit, operand_limit, operand_room;
};
constexpr TailPlace FullTail = {27, 37, WORD_SIZE, WORD_SIZE, 79 - 37 + 1};
constexpr TailPlace SplitTail = {10, 20, WORD_SIZE, OPERAND_LIMIT, OPERAND_LIMIT};
constexpr TailPlace MarkedTail = {10, 20, OPERAND_LIMIT, OPERAND_LIMIT, OPERAND_LIMIT};

int host_index() { return Host == HOST_PC98 ? 1 : 0; }

// The words of one row.
struct Row {
  char word[7][WORD_SIZE];   // word[1] to word[6]
  int n;
  bool continuation;
};

void take_words(const char* slot, Row* row)
{
  row->n = word_count(slot);
  for (int i = 1; i <= 6; ++i) word_at(slot, i, row->word[i]);
  row->continuation = row->word[1][0] == '>';
}

// A condition name of Bcc and DBcc, from HI on.
bool condition_name(const char* text)
{
  for (int i = 0; i < 16; ++i)
    if (text_equal(text, CondName[i])) return true;
  return false;
}

// Whether the mnemonic (its size suffix left off) branches or calls.
bool branches(const char* mnemonic)
{
  char m[WORD_SIZE];
  int k = 0;
  for (; mnemonic[k] && mnemonic[k] != '.' && k < WORD_SIZE - 1; ++k) m[k] = mnemonic[k];
  m[k] = 0;
  if (text_equal(m, "BRA") || text_equal(m, "BSR") || text_equal(m, "JMP") || text_equal(m, "JSR")) return true;
  if (starts_with("FB", m) || starts_with("FDB", m)) return true;
  if (starts_with("DB", m)) return condition_name(m + 2);
  return m[0] == 'B' && condition_name(m + 1) && !text_equal(m + 1, "T") && !text_equal(m + 1, "F");
}

// The symbol a branch or call reaches: its last operand an address "$HEX".
const char* target_name(const char* mnemonic, const char* operands)
{
  if (!branches(mnemonic)) return nullptr;
  const char* target = operands;
  for (const char* p = operands; *p; ++p)
    if (*p == ',') target = p + 1;
  if (target[0] != '$' || !target[1]) return nullptr;
  uint32_t address = 0;
  int digits = 0;
  for (const char* p = target + 1; *p; ++p, ++digits) {
    const char c = *p;
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0 || digits == 8) return nullptr;
    address = (address << 4) | uint32_t(d);
  }
  return symbol_name_at(address);
}

// After the operands, " <name>" of the branch target when all of it fits.
void paint_target_name(const char* mnemonic, const char* operands, int row, const TailPlace& place, unsigned attribute)
{
  const char* name = target_name(mnemonic, operands);
  if (!name) return;
  const int used = int(std::strlen(operands));
  const int length = int(std::strlen(name));
  if (used + length + 3 > place.operand_room) return;
  char text[WORD_SIZE + 3];
  std::snprintf(text, sizeof text, " <%s>", name);
  write_at(place.operand_column + used, row, attribute, text);
}

// The mnemonic and operands of an instruction's first row (words n-1 and n),
// or its lone last word when it has no operands.
void paint_tail(const char* slot, int n, int row, const TailPlace& place, const WordColours& c)
{
  char last[WORD_SIZE], mnemonic[WORD_SIZE];
  word_at(slot, n, last);
  if (n > 3) {
    word_at(slot, n - 1, mnemonic);
    unsigned a = c.mnemonic;
    if (text_equal(mnemonic, "BSR") || text_equal(mnemonic, "JSR")) a = c.call;
    else if (mnemonic[0] == 'F') a = c.fpu;
    write_cut(place.mnemonic_column, row, a, mnemonic, place.mnemonic_limit);
    write_cut(place.operand_column, row, c.operands, last, place.operand_limit);
    paint_target_name(mnemonic, last, row, place, c.operands);
  } else {
    bool ret = text_equal(last, "RTE") || text_equal(last, "RTS");
    write_cut(place.mnemonic_column, row, ret ? c.ret : c.plain, last, place.mnemonic_limit);
  }
}

int last_row() { return ScreenSize.rows - 3; }   // the last line the fill must reach

void fill_slots(uint32_t start, bool split)
{
  console_gotoxy(1, 1);
  code_offset = 0;
  if (split) LineAddressTable[0] = start;
  uint32_t address = start;
  int j = 0;
  while (j <= last_row() && j <= LINE_SLOTS - MAX_ROWS_PER_INSTRUCTION) {
    // Bytes the target did not send are not decoded: the window ends there.
    if (!code_byte_read(code_offset)) {
      next_address = address;
      break;
    }
    if (const char* name = symbol_name_at(address)) {
      // A label on the last row would part from its instruction: both go
      // to the next page.
      if (j == last_row() && j > 0) {
        if (split) LineAddressTable[j] = address;
        next_address = address;
        break;
      }
      text_copy(LineSlot[j], name);
      LabelSlot[j] = true;
      if (split) LineAddressTable[j] = address;
      ++j;
    }
    DisasmLine.length = 0;
    DisasmLine.text[0] = 0;
    if (split) LineAddressTable[j] = address;
    disassemble(address);
    address = next_address;
    code_offset = uint16_t(address - start);
    int m = count_char(DisasmLine.text, '>');
    if (m == 0) {
      LabelSlot[j] = false;
      text_copy(LineSlot[j++], DisasmLine.text);
    } else {
      // A continuation row stands for the instruction it continues (what `*` takes).
      const uint32_t first = LineAddressTable[j];
      for (int r = 1; r <= m + 1 && j < LINE_SLOTS; ++r) {
        if (split) LineAddressTable[j] = first;
        LabelSlot[j] = false;
        text_line(LineSlot[j++], DisasmLine.text, r);
      }
    }
  }
  SlotCount = j;
}

// Slots past the bottom row are kept but not shown.
int shown_slots() { return SlotCount < ScreenSize.rows ? SlotCount : ScreenSize.rows; }

// A label row: the name and a colon from column 1, cut at the window's width.
void paint_label(int line, int width, unsigned attribute)
{
  char text[LINE_SLOT_SIZE + 1];
  std::snprintf(text, sizeof text, "%s:", LineSlot[line]);
  write_cut(1, line + 1, attribute, text, width);
}

void paint_full_row(int k)
{
  const FullColours& c = for_host(FullPcat, FullPc98);
  int r = k + 1;
  write_blanks(1, r, c.blank, 79);
  if (LabelSlot[k]) return paint_label(k, 79, LabelColour[host_index()]);
  Row row;
  take_words(LineSlot[k], &row);
  write_at(1, r, row.continuation ? c.continuation : c.address, row.word[1]);
  static constexpr int WordColumn[4] = {10, 14, 18, 22};
  if (row.continuation) {
    for (int i = 0; i < 4; ++i)
      if (row.n > i + 1) write_at(WordColumn[i], r, c.words[i], row.word[i + 2]);
    if (row.n > 5) write_at(37, r, c.word6, row.word[6]);
    return;
  }
  // Instruction words stand in words 2 to n-2; the columns that hold them
  // depend only on how many there are.
  static constexpr int WordNeeds[4] = {3, 5, 6, 7};
  for (int i = 0; i < 4; ++i)
    if (row.n >= WordNeeds[i]) write_at(WordColumn[i], r, c.words[i], row.word[i + 2]);
  paint_tail(LineSlot[k], row.n, r, FullTail, c.last);
}

LineKind line_kind(int line, const Row& row)
{
  if (row.continuation) return ORDINARY;
  uint32_t address = LineAddressTable[line];
  if (image_long(REG_PC) == address) return PC_LINE;
  for (int i = 0; i < 8; ++i)
    if (image_long(REG_BP0 + 4 * i) == address) return BREAKPOINT_LINE;
  return ORDINARY;
}

void note_kind(int line, LineKind kind)
{
  if (kind == PC_LINE) PcLineShown = line;
  else if (PcLineShown == line) PcLineShown = -1;
}

void write_rule_row(int row, unsigned attribute)
{
  write_blanks(1, row, attribute, 41);
  console_putch('|');
}

}  // namespace

int count_char(const char* text, char c)
{
  int n = 0;
  for (; *text; ++text) n += *text == c;
  return n;
}

uint32_t paint_full_disassembly(uint32_t start)
{
  fill_slots(start, false);
  uint32_t after = next_address;
  const FullColours& c = for_host(FullPcat, FullPc98);
  write_blanks(1, ScreenSize.rows - 1, c.blank, c.tail_blanks);
  write_blanks(1, ScreenSize.rows, c.blank, c.tail_blanks);
  for (int k = 0; k < shown_slots(); ++k) paint_full_row(k);
  for (int k = shown_slots(); k <= last_row(); ++k) write_blanks(1, k + 1, c.blank, 79);   // nothing read there, or left by a label
  return after;
}

uint32_t paint_split_disassembly(uint32_t start)
{
  fill_slots(start, true);
  PcLineShown = -1;
  uint32_t after = next_address;
  unsigned blank = for_host(SplitPcat, SplitPc98)[ORDINARY].blank;
  write_rule_row(ScreenSize.rows - 1, blank);
  write_rule_row(ScreenSize.rows, blank);
  for (int k = 0; k < shown_slots(); ++k) paint_line(k);
  for (int k = shown_slots(); k <= last_row(); ++k) write_rule_row(k + 1, blank);   // nothing read there, or left by a label
  return after;
}

void paint_line(int line)
{
  if (line < 0 || line >= SlotCount) return;
  if (LabelSlot[line]) {
    write_rule_row(line + 1, for_host(SplitPcat, SplitPc98)[ORDINARY].blank);
    return paint_label(line, 41, LabelColour[host_index()]);
  }
  Row row;
  take_words(LineSlot[line], &row);
  const LineKind kind = line_kind(line, row);
  note_kind(line, kind);
  const SplitColours& c = for_host(SplitPcat, SplitPc98)[kind];
  int r = line + 1;
  write_rule_row(r, c.blank);
  write_at(1, r, row.continuation ? ContinuationAddress[host_index()] : c.address, row.word[1]);
  if (row.continuation) {
    if (row.n > 5) write_cut(20, r, c.word6, row.word[6], OPERAND_LIMIT);
    return;
  }
  paint_tail(LineSlot[line], row.n, r, SplitTail, c.last);
}

void paint_marked_line(int line, unsigned attribute)
{
  if (line < 0 || line >= SlotCount) return;
  if (LabelSlot[line]) {
    write_rule_row(line + 1, attribute);
    return paint_label(line, 41, attribute);
  }
  Row row;
  take_words(LineSlot[line], &row);
  int r = line + 1;
  write_rule_row(r, attribute);
  unsigned first = MarkedAddress[host_index()];
  LineKind kind = line_kind(line, row);
  note_kind(line, attribute == shared_attributes().pc_line ? PC_LINE : kind);
  if (row.continuation) first = MarkedContinuation[host_index()];
  else if (kind != ORDINARY) first = for_host(SplitPcat, SplitPc98)[kind].address;
  write_at(1, r, first, row.word[1]);
  if (row.continuation) {
    if (row.n > 5) write_cut(20, r, attribute, row.word[6], OPERAND_LIMIT);
    return;
  }
  paint_tail(LineSlot[line], row.n, r, MarkedTail, {attribute, attribute, attribute, attribute, attribute, attribute});
}

uint32_t line_address(int line)
{
  if (line < 0 || line >= LINE_SLOTS) return 0;
  for (; line > 0 && line < SlotCount && !LabelSlot[line]; --line) {
    char first[WORD_SIZE];
    word_at(LineSlot[line], 1, first);
    if (first[0] != '>') break;
  }
  return LineAddressTable[line];
}

void line_mark_up()
{
  PreviousLineMark = LineMark;
  if (--LineMark < 0) LineMark = ScreenSize.rows - 3;
  paint_line(PreviousLineMark);
  paint_marked_line(LineMark, shared_attributes().line_mark);
}

void line_mark_down()
{
  PreviousLineMark = LineMark;
  if (++LineMark > ScreenSize.rows - 3) LineMark = 0;
  paint_line(PreviousLineMark);
  paint_marked_line(LineMark, shared_attributes().line_mark);
}

bool follow_pc(uint32_t previous_pc, RunWindow* window)
{
  const uint32_t pc = image_long(REG_PC);
  const unsigned pc_line = shared_attributes().pc_line;
  bool marked = false;
  // A line still in the PC's colours for a PC since edited goes back first.
  if (PcLineShown >= 0 && LineAddressTable[PcLineShown] != pc) paint_line(PcLineShown);
  // Only the first row of an instruction the last paint laid down can be the
  // PC's line: a continuation row, or a slot that paint never reached, is not.
  for (int line = 0; line <= ScreenSize.rows - 4 && line < SlotCount; ++line) {
    if (LineSlot[line][0] == '>') continue;
    if (LineAddressTable[line] == previous_pc) paint_line(line);
    if (LineAddressTable[line] == pc && !(line < SlotCount && LabelSlot[line])) {
      paint_marked_line(line, pc_line);
      marked = true;
    }
  }
  if (marked) return false;
  load_window_pages(pc);
  window->dis_address = pc;
  window->next_page_address = paint_split_disassembly(pc);
  paint_marked_line(0, pc_line);
  return true;
}
