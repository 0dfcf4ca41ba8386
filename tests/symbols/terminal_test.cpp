// The real program in a real terminal with symbols: dbg68at in tmux, the
// cross-compiled program loaded from its S-records, its ELF file named by
// DBG68_SYMBOLS.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cross_program.h"

namespace {

using SymbolTerminal = CrossProgram;

// The pane holds a row that is the label alone, and the row after it starts
// with the address.
bool label_before(const std::string& pane, const std::string& label, const std::string& address) {
  std::vector<std::string> rows;
  std::istringstream in(pane);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    const std::string rest = rows[i].substr(0, 42).substr(std::min(label.size(), rows[i].size()));
    if (rows[i].rfind(label, 0) == 0 && rest.find_first_not_of(" |") == std::string::npos &&
        rows[i + 1].rfind(address, 0) == 0)
      return true;
  }
  return false;
}

TEST_F(SymbolTerminal, LabelRowsAndNamedTargetsOnTheRealScreen) {
  const std::string program = DBG68_BINARY_DIR "/dbg68at";
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
  ASSERT_TRUE(TmuxSession::available()) << "tmux is part of the test set-up";
  TmuxSession tmux("dbg68at-symbols");
  tmux.start("cd " + dir + " && env -u DBG68_COM2 -u DBG68_BOARD_BPS DBG68_SYMBOLS=prog.elf TERM=tmux-256color " +
             program + "; echo EXIT-STATUS=$?; sleep 60");
  ASSERT_TRUE(tmux.wait_for("[Esc]")) << tmux.pane();
  tmux.keys("Space");
  ASSERT_TRUE(tmux.wait_for("Exit  [q]")) << tmux.pane();

  // s file load at offset 0, then DIS at square by name.
  for (int i = 0; i < 8; ++i) tmux.keys("Right");
  tmux.keys("Space");
  ASSERT_TRUE(tmux.wait_for("ADDRESS")) << tmux.pane();
  tmux.keys("0 Enter");
  ASSERT_TRUE(tmux.wait_for("file name")) << tmux.pane();
  tmux.keys("prog.mot Enter");
  ASSERT_TRUE(tmux.wait_for("complete")) << tmux.pane();
  tmux.keys("Right Right Space");
  tmux.keys("square Enter");
  ASSERT_TRUE(tmux.wait_for("4000:    MOVE.L")) << tmux.pane();
  EXPECT_TRUE(label_before(tmux.pane(), "square:", "4000:")) << tmux.pane();
  EXPECT_TRUE(label_before(tmux.pane(), "fill:", "400A:")) << tmux.pane();

  tmux.keys("PageDown");
  ASSERT_TRUE(tmux.wait_for("JSR       $400A <fill>")) << tmux.pane();
  EXPECT_TRUE(label_before(tmux.pane(), "_start:", "403C:")) << tmux.pane();

  tmux.keys("F1");   // the full width: the instruction words stand between address and mnemonic
  ASSERT_TRUE(tmux.wait_for("HELP[End]", false)) << tmux.pane();
  ASSERT_TRUE(tmux.wait_for("4EB90000400A     JSR       $400A <fill>")) << tmux.pane();
  EXPECT_TRUE(label_before(tmux.pane(), "_start:", "403C:")) << tmux.pane();

  tmux.keys("q");
  ASSERT_TRUE(tmux.wait_for("EXIT-STATUS=1")) << tmux.pane();
}

// A file of symbols that will not do stops both programs on the plain
// terminal, before the screen starts, with a message naming it.
TEST_F(SymbolTerminal, ASymbolFileThatWillNotDoIsSaidBeforeTheScreen) {
  const std::string listing = path("bad.nm");
  ASSERT_EQ(run_command("echo 'no listing' > " + listing + " && echo ok"), "ok\n");
  for (const char* name : {"dbg68at", "dbg68n98"}) {
    for (const std::string& file : {path("missing.elf"), listing}) {
      const std::string program = std::string(DBG68_BINARY_DIR) + "/" + name;
      const std::string command =
          "DBG68_SYMBOLS=" + file + " " + program + " < /dev/null 2>&1; echo STATUS=$?";
      const std::string out = run_command(command);
      EXPECT_NE(out.find(std::string(name) + ": DBG68_SYMBOLS: " + file + ":"), std::string::npos) << out;
      EXPECT_NE(out.find("STATUS=1"), std::string::npos) << out;
    }
  }
}

}  // namespace
