// The symbols on the disassembly windows and in the address entries, end to
// end on the built-in board with the scripted console: the cross-compiled
// program planted at 0x4000, its ELF file's symbols known.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "cross_program.h"
#include "src/link/protocol.h"
#include "src/state/screen_state.h"
#include "src/symbols/symbols.h"
#include "support/harness.h"

namespace {

constexpr unsigned LABEL_PCAT = 0x8E;

class SymbolWindow : public CrossProgramOn<DebuggerTest> {
 protected:
  void SetUp() override {
    CrossProgramOn<DebuggerTest>::SetUp();
    if (HasFatalFailure()) return;
    std::ifstream text(path("text.bin"), std::ios::binary);
    const std::vector<uint8_t> code((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    ASSERT_GT(code.size(), 0x40u);
    plant(0x4000, code);
    std::string message;
    ASSERT_TRUE(symbols_read_file(path("prog.elf").c_str(), &message)) << message;
  }
  void TearDown() override {
    symbols_clear();
    CrossProgramOn<DebuggerTest>::TearDown();
  }

  // The command screen's selection, as the command window moves it: Left
  // the next group, Right the next item (1-based), starting over at the
  // group's item count.
  void select(int target_group, int target_item) {
    static constexpr int ItemCount[6] = {9, 8, 8, 11, 18, 1 << 30};
    while (group != target_group) {
      press(Key::Left);
      group = (group + 1) % 6;
    }
    while (item != target_item) {
      press(Key::Right);
      item = (item >= ItemCount[group] ? 0 : item) + 1;
    }
  }
  void enter(int target_group, int target_item, const char* text) {
    select(target_group, target_item);
    press(Key::Space);
    type_text(text);
    type_text("\r");
  }
  int group = 0, item = 0;
};

// A label row with its name alone, in yellow, right before its instruction.
void expect_label(const char* label, const char* address, int width) {
  const int row = find_row(label);
  ASSERT_GT(row, 0) << label << "\n" << screen();
  EXPECT_EQ(text_at(1, row, width), std::string(label) + std::string(width - strlen(label), ' ')) << screen();
  EXPECT_TRUE(range_has_attr(1, row, int(strlen(label)), LABEL_PCAT)) << label;
  EXPECT_EQ(text_at(1, row + 1, 5), address) << screen();
}

// _start calls fill by its address.
void expect_named_call() {
  const int call = find_row("JSR");
  ASSERT_GT(call, 0) << screen();
  EXPECT_NE(row_text(call).find("JSR       $400A <fill>"), std::string::npos) << row_text(call);
}

// fill's loop branches back where no name stands: the address alone.
void expect_unnamed_branch() {
  const int loop = find_row("BNE");
  ASSERT_GT(loop, 0) << screen();
  EXPECT_EQ(row_text(loop).find('<'), std::string::npos) << row_text(loop);
}

TEST_F(SymbolWindow, LabelRowsAndNamedTargetsOnBothWindows) {
  answer_ready();
  enter(0, 1, "square");   // DIS, by name
  checkpoint([] {
    EXPECT_EQ(text_at(1, 1, 7), "square:");
    expect_label("square:", "4000:", 41);
    expect_label("fill:", "400A:", 41);
  });
  // From square+4 the label of _start would stand on the last row, apart
  // from its instruction: it opens the next page instead.
  enter(0, 1, "square+4");
  checkpoint([] {
    EXPECT_EQ(text_at(1, 3, 5), "fill:");
    EXPECT_EQ(text_at(1, 22, 5), "403A:") << screen();
    EXPECT_EQ(text_at(1, 23, 42), std::string(41, ' ') + "|") << screen();
    EXPECT_EQ(NextPageAddress, 0x403Cu);
    expect_unnamed_branch();
  });
  press(Key::PageDown);
  checkpoint([] {
    EXPECT_EQ(text_at(1, 1, 7), "_start:");
    expect_label("_start:", "403C:", 41);
    expect_named_call();
  });
  press(Key::F1);
  checkpoint([] {
    expect_label("_start:", "403C:", 79);
    expect_named_call();
  });
  press_quit();
  harness_run();
}

// The line mark on a label row marks the instruction after it: `*` copies
// that instruction's address.
TEST_F(SymbolWindow, ALabelRowBelongsToTheInstructionAfterIt) {
  answer_ready();
  enter(0, 1, "4000");
  select(1, 1);            // BP0
  press(Key::Star);        // the mark stands on row 1, the label "square:"
  checkpoint([] { EXPECT_EQ(image_long(REG_BP0), 0x4000u); });
  select(1, 2);            // BP1
  press(Key::Down, 4);     // past square's three rows onto "fill:"
  checkpoint([] { EXPECT_EQ(text_at(1, 5, 5), "fill:") << screen(); });
  press(Key::Star);
  press_quit();
  harness_run();
  EXPECT_EQ(image_long(REG_BP0 + 4), 0x400Au);
}

// A breakpoint and the PC set by name; the jump stops at the breakpoint.
TEST_F(SymbolWindow, ABreakpointSetByNameIsReachedByJump) {
  answer_ready();
  enter(1, 1, "square");        // BP0
  enter(4, 17, "_start");       // PC
  checkpoint([] { EXPECT_EQ(image_long(REG_PC), 0x403Cu); });
  enter(0, 7, "1");             // jump, once
  press_quit();
  harness_run();
  EXPECT_EQ(image_long(REG_BP0), 0x4000u);
  EXPECT_EQ(image_long(REG_PC), 0x4000u) << screen();
}

// Names and name+offset where an address is typed; a name that is not known
// is refused and the field keeps its old value.
TEST_F(SymbolWindow, AddressEntriesTakeNamesAndOffsets) {
  answer_ready();
  enter(0, 1, "fill+4");
  checkpoint([] {
    EXPECT_EQ(DisAddress, 0x400Eu);
    EXPECT_EQ(text_at(1, 1, 5), "400E:") << screen();
  });
  enter(0, 2, "table");         // DUMP
  checkpoint([] { EXPECT_EQ(DumpAddress, 0x604Cu); });
  enter(0, 1, "nowhere");       // refused at Enter: the typing goes on
  press(Key::Escape);
  press_quit();
  harness_run();
  EXPECT_EQ(DisAddress, 0x400Eu);
}

// An ELF program loaded with s file load brings its symbols, moved by the
// load offset with the program.
class LoadedSymbols : public CrossProgramOn<DebuggerTest> {
 protected:
  void TearDown() override {
    symbols_clear();
    if (!home.empty()) {
      EXPECT_EQ(chdir(home.c_str()), 0);
    }
    CrossProgramOn<DebuggerTest>::TearDown();
  }
  std::string home;
};

TEST_F(LoadedSymbols, AnElfLoadBringsItsSymbolsAtTheOffset) {
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  home = here;
  ASSERT_EQ(chdir(dir.c_str()), 0);   // the load prompt takes a short name
  ASSERT_EQ(symbol_count(), 0);
  answer_ready();
  press(Key::Right, 8);          // s file load
  press(Key::Space);
  type_text("1000\r");          // ADDRESS = 1000
  type_text("prog.elf\r");
  hold_keys_until([] { return text_at(45, 25, 8) == "complete"; });
  press(Key::Right, 2);          // DIS
  press(Key::Space);
  type_text("fill\r");
  checkpoint([] {
    EXPECT_EQ(DisAddress, 0x500Au);
    EXPECT_EQ(text_at(1, 1, 5), "fill:") << screen();
    EXPECT_EQ(text_at(1, 2, 5), "500A:") << screen();
    EXPECT_EQ(image_long(REG_PC), 0x503Cu) << "the entry, _start, at the offset";
  });
  press_quit();
  harness_run();
  uint32_t address = 0;
  EXPECT_TRUE(symbol_value("square", &address));
  EXPECT_EQ(address, 0x5000u);
}

}  // namespace
