// The terminal backend for real: the demo program runs in a tmux pane, keys
// go in with send-keys, the pane comes back with capture-pane.
#include <gtest/gtest.h>

#include "common/tmux.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;


std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The colours (0-15, -1 for the default) at the first byte of a text in a
// line captured with escapes.
struct Colours {
  int foreground = -1, background = -1;
  bool operator==(const Colours& o) const { return foreground == o.foreground && background == o.background; }
};

void apply_sgr(const std::string& params, Colours* c) {
  std::vector<int> p;
  size_t start = 0;
  for (;;) {
    size_t end = params.find(';', start);
    std::string part = params.substr(start, end == std::string::npos ? std::string::npos : end - start);
    p.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (size_t i = 0; i < p.size(); ++i) {
    int n = p[i];
    if (n == 0) *c = Colours{};
    else if (n >= 30 && n <= 37) c->foreground = n - 30;
    else if (n >= 90 && n <= 97) c->foreground = n - 90 + 8;
    else if (n == 39) c->foreground = -1;
    else if (n >= 40 && n <= 47) c->background = n - 40;
    else if (n >= 100 && n <= 107) c->background = n - 100 + 8;
    else if (n == 49) c->background = -1;
    else if ((n == 38 || n == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      (n == 38 ? c->foreground : c->background) = p[i + 2];
      i += 2;
    }
  }
}

bool colours_at(const std::string& escaped, const std::string& text, Colours* found) {
  std::string plain;
  std::vector<Colours> at;
  Colours current;
  for (size_t i = 0; i < escaped.size();) {
    if (escaped[i] == '\x1b' && i + 1 < escaped.size() && escaped[i + 1] == '[') {
      size_t end = escaped.find_first_of("ABCDEFGHJKSTfmhlsu", i + 2);
      if (end == std::string::npos) break;
      if (escaped[end] == 'm') apply_sgr(escaped.substr(i + 2, end - i - 2), &current);
      i = end + 1;
      continue;
    }
    plain.push_back(escaped[i]);
    at.push_back(current);
    ++i;
  }
  size_t pos = plain.find(text);
  if (pos == std::string::npos) return false;
  *found = at[pos];
  return true;
}

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(run_command("command -v tmux").empty()) << "tmux is part of the test set-up";
    static int serial = 0;
    socket_ = "dbg68-console-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    script_ = "/tmp/" + socket_ + ".sh";
    // The shell reports how the program ended and the terminal modes after it.
    std::ofstream(script_) << "export TERM=${DEMO_TERM:-tmux-256color} LANG=${DEMO_LANG:-C.UTF-8} LC_ALL=\n"
                           << "'" << CONSOLE_DEMO << "'\n"
                           << "echo EXIT=$?\n"
                           << "stty -a | tr ' ;' '\\n\\n' | grep -x -e icanon -e -icanon -e echo -e -echo"
                           << " | tr '\\n' ' '; echo MODES\n"
                           << "sleep 60\n";
  }

  void TearDown() override {
    tmux("kill-server");
    std::remove(script_.c_str());
  }

  std::string tmux(const std::string& args) {
    return run_command("env LANG=C.UTF-8 tmux -u -L " + socket_ + " -f /dev/null " + args + " 2>&1");
  }

  void start(int columns, int rows, const char* term = "tmux-256color", const char* lang = "C.UTF-8") {
    tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " 'env DEMO_TERM=" +
         term + " DEMO_LANG=" + lang + " sh " + script_ + "'");
  }

  std::string pane(bool escapes = false) { return tmux(std::string("capture-pane -p") + (escapes ? " -e" : "")); }

  // Waits, at most 10 s, until the pane shows the text (or, with present
  // false, no longer shows it).
  bool wait_for(const std::string& text, bool present = true) {
    auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
      if ((pane().find(text) != std::string::npos) == present) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  std::string socket_, script_;
};

TEST_F(Terminal, GlyphsAndColoursAreTheModels) {
  start(80, 25);
  ASSERT_TRUE(wait_for("READY")) << pane();
  std::vector<std::string> rows = lines_of(pane());
  ASSERT_GE(rows.size(), 5u);
  // Half-width katakana one column, kanji two, narrow arrows padded to two.
  EXPECT_EQ(rows[3], "\xef\xbe\x84\xef\xbe\x9a-\xef\xbd\xbd|\xe6\xbc\xa2\xe5\xad\x97|"
                     "\xe2\x86\x90 \xe2\x86\x92 \xe2\x86\x91 \xe2\x86\x93 |");
  // Control bytes are substitutes, and the ESC of "ESC [31m" stayed a cell.
  EXPECT_EQ(rows[4], "\xef\xbf\xbd\xef\xbf\xbd[31mX|");

  std::string escaped = pane(true);
  struct Case { const char* text; Colours colours; };
  const Case cases[] = {
      {"WHITE-ON-GREY", {15, 8}}, {"BLACK-ON-GREY", {0, 8}}, {"YELLOW-ON-BROWN", {11, 3}}, {"[31mX", {7, 0}},
  };
  for (const Case& c : cases) {
    Colours got;
    ASSERT_TRUE(colours_at(escaped, c.text, &got)) << c.text << "\n" << escaped;
    EXPECT_EQ(got.foreground, c.colours.foreground) << c.text;
    EXPECT_EQ(got.background, c.colours.background) << c.text;
  }
}

TEST_F(Terminal, EightColoursStayReadable) {
  start(80, 25, "screen");   // 8 colours, 64 pairs
  ASSERT_TRUE(wait_for("READY")) << pane();
  std::string escaped = pane(true);
  struct Case { const char* text; Colours colours; };
  const Case cases[] = {
      {"WHITE-ON-GREY", {7, 0}},     // bold white on black
      {"BLACK-ON-GREY", {7, 0}},     // black text would vanish: white
      {"YELLOW-ON-BROWN", {0, 3}},   // likewise: black on yellow
  };
  for (const Case& c : cases) {
    Colours got;
    ASSERT_TRUE(colours_at(escaped, c.text, &got)) << c.text << "\n" << escaped;
    EXPECT_EQ(got.foreground, c.colours.foreground) << c.text;
    EXPECT_EQ(got.background, c.colours.background) << c.text;
  }
}

TEST_F(Terminal, KeysDecodeToBiosCodesAndTheTerminalIsRestored) {
  start(80, 25);
  ASSERT_TRUE(wait_for("READY")) << pane();
  struct Case { const char* keys; const char* logged; };
  const Case cases[] = {
      {"F1", "0,3B s20"}, {"F2", "0,3C s20"}, {"F3", "0,3D s20"}, {"F4", "0,3E s20"},
      {"Up", "0,48 s20"}, {"Down", "0,50 s20"}, {"Left", "0,4B s20"}, {"Right", "0,4D s20"},
      {"PPage", "0,49 s20"}, {"NPage", "0,51 s20"}, {"End", "0,4F s20"},
      {"Escape 1", "0,3B s20"}, {"Escape 2", "0,3C s20"}, {"Escape 3", "0,3D s20"}, {"Escape 4", "0,3E s20"},
      {"Escape", "1B s20"}, {"3", "0,3D s20"},   // Esc, then 3 on its own: F3 as well
      {"S-Up", "0,48 s22"}, {"C-Right", "0,4D s24"}, {"M-x", "0,2D s28"}, {"C-a", "01 s24"},
      {"a", "61 s20"}, {"Enter", "0D s20"}, {"BSpace", "08 s20"},
  };
  int count = 0;
  for (const Case& c : cases) {
    tmux(std::string("send-keys ") + c.keys);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%02d %s", count++, c.logged);
    EXPECT_TRUE(wait_for(expected)) << c.keys << " should log " << expected << "\n" << pane();
  }
  tmux("send-keys q");
  ASSERT_TRUE(wait_for("MODES")) << pane();
  std::string after = pane();
  EXPECT_NE(after.find("EXIT=1\n"), std::string::npos) << after;
  EXPECT_NE(after.find("icanon echo MODES"), std::string::npos) << after;
  EXPECT_EQ(tmux("display -p '#{alternate_on} #{cursor_flag}'"), "0 1\n");
}

TEST_F(Terminal, EndDecodesUnderXtermInsideTmux) {
  // xterm's terminfo knows End as ESC O F; tmux sends ESC [ 4 ~.
  start(80, 25, "xterm-256color");
  ASSERT_TRUE(wait_for("READY")) << pane();
  tmux("send-keys End");
  EXPECT_TRUE(wait_for("00 0,4F s20")) << pane();
  tmux("send-keys -l \"$(printf '\\033OF')\"");
  EXPECT_TRUE(wait_for("01 0,4F s20")) << pane();
  tmux("send-keys F1");
  EXPECT_TRUE(wait_for("02 0,3B s20")) << pane();
}

TEST_F(Terminal, SmallTerminalWaitsUntilItGrows) {
  start(70, 20);
  ASSERT_TRUE(wait_for("needs at least 80 x 25")) << pane();
  EXPECT_EQ(pane().find("READY"), std::string::npos);
  tmux("resize-window -x 80 -y 25");
  EXPECT_TRUE(wait_for("READY")) << pane();
}

TEST_F(Terminal, RestoredAfterASignal) {
  start(80, 25);
  ASSERT_TRUE(wait_for("READY")) << pane();
  std::string shown = pane();
  size_t at = shown.find("PID ");
  ASSERT_NE(at, std::string::npos);
  pid_t pid = static_cast<pid_t>(std::atoi(shown.c_str() + at + 4));
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(wait_for("MODES")) << pane();
  std::string after = pane();
  EXPECT_NE(after.find("EXIT=143"), std::string::npos) << after;
  EXPECT_NE(after.find("icanon echo MODES"), std::string::npos) << after;
  EXPECT_EQ(tmux("display -p '#{alternate_on} #{cursor_flag}'"), "0 1\n");
}

// A size change acts at once, with no key: the notice when the screen no
// longer fits (keys other than its q are ignored meanwhile), the screen
// again as soon as it fits; q at the notice ends the program.
TEST_F(Terminal, ResizeActsAtOnceAndTheNoticeOffersQ) {
  start(80, 25);
  ASSERT_TRUE(wait_for("READY")) << pane();
  tmux("resize-window -x 70 -y 20");
  ASSERT_TRUE(wait_for("needs at least 80 x 25")) << pane();
  EXPECT_NE(pane().find("Press q to quit."), std::string::npos) << pane();
  EXPECT_EQ(pane().find("READY"), std::string::npos) << pane();
  tmux("send-keys a");   // behind the notice: ignored
  tmux("resize-window -x 90 -y 30");
  ASSERT_TRUE(wait_for("READY")) << pane();
  EXPECT_EQ(pane().find("needs at least"), std::string::npos) << pane();
  EXPECT_EQ(lines_of(pane())[0], "WHITE-ON-GREY") << "the whole screen, where it stood";
  tmux("send-keys b");
  ASSERT_TRUE(wait_for("00 62 s20")) << "b is the first key read\n" << pane();
  tmux("resize-window -x 80 -y 24");
  ASSERT_TRUE(wait_for("needs at least 80 x 25")) << pane();
  tmux("send-keys q");
  ASSERT_TRUE(wait_for("MODES")) << pane();
  std::string after = pane();
  EXPECT_NE(after.find("EXIT=1\n"), std::string::npos) << after;
  EXPECT_NE(after.find("icanon echo MODES"), std::string::npos) << after;
}

TEST_F(Terminal, ATerminalWithoutCursorAddressingIsRefused) {
  start(80, 25, "dumb");
  ASSERT_TRUE(wait_for("EXIT=")) << pane();
  std::string shown = pane();
  EXPECT_NE(shown.find("dbg68: TERM=dumb cannot place the cursor"), std::string::npos) << shown;
  EXPECT_NE(shown.find("EXIT=2"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("READY"), std::string::npos) << shown;
}

// Under the C locale the terminal (tmux) still takes UTF-8: the texts show.
TEST_F(Terminal, JapaneseShowsUnderTheCLocale) {
  start(80, 25, "tmux-256color", "C");
  ASSERT_TRUE(wait_for("READY")) << pane();
  EXPECT_EQ(lines_of(pane())[3], "\xef\xbe\x84\xef\xbe\x9a-\xef\xbd\xbd|\xe6\xbc\xa2\xe5\xad\x97|"
                                 "\xe2\x86\x90 \xe2\x86\x92 \xe2\x86\x91 \xe2\x86\x93 |")
      << pane();
  // Typed Japanese arrives as its Shift-JIS bytes: ア is 83 41.
  tmux("send-keys -l \xe3\x82\xa2");
  EXPECT_TRUE(wait_for("01 41 s20")) << pane();
  EXPECT_NE(pane().find("00 83 s20"), std::string::npos) << pane();
}

// What the program printed last is on the plain terminal after it ends, in
// the terminal's characters.
TEST_F(Terminal, TheLastMessageIsReadableAfterTheEnd) {
  start(80, 25);
  ASSERT_TRUE(wait_for("READY")) << pane();
  tmux("send-keys q");
  ASSERT_TRUE(wait_for("MODES")) << pane();
  std::vector<std::string> rows = lines_of(pane());
  size_t exit_row = 0;
  while (exit_row < rows.size() && rows[exit_row].find("EXIT=1") == std::string::npos) ++exit_row;
  ASSERT_LT(exit_row, rows.size()) << pane();
  ASSERT_GE(exit_row, 1u) << pane();
  EXPECT_EQ(rows[exit_row - 1], "com error \xe7\xb5\x82\xe4\xba\x86") << pane();
  EXPECT_EQ(tmux("display -p '#{alternate_on}'"), "0\n");
}

}  // namespace
