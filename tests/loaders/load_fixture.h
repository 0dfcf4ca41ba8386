// What the loader tests share: a directory of their own, the background
// pattern in target memory, the program run through the menu, target memory
// read back afterwards, and a count of the page exchanges the board is asked
// for.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/line/line_board.h"
#include "src/drivers/link_driver.h"
#include "src/link/protocol.h"
#include "tests/support/harness.h"

// What target memory holds before a load: a pattern that differs from
// address to address, so that any byte a load writes beyond its data shows.
inline uint8_t background(uint32_t address) { return uint8_t(address * 37 + 11); }
constexpr uint32_t BACKGROUND_MARGIN = 0x400;
constexpr int BOTTOM = 25;
// Expected memory: B for the background.
constexpr int B = -1;

// "ﾌｫ-ﾏｯﾄ ｴﾗ-" (format error)
inline const std::string FORMAT_ERROR = "\xcc\xab\x2d\xcf\xaf\xc4\x20\xb4\xd7\x2d";
// "ｱﾄﾞﾚｽ ﾌｲｯﾁ" at column 70: the data was not placed by its address fields
inline const std::string ADDRESS_JUMP = "\xb1\xc4\xde\xda\xbd \xcc\xb2\xaf\xc1";
inline const std::string COMPLETE_JUMPED = "complete" + std::string(17, ' ') + ADDRESS_JUMP;
// The closing line from column 45 up to the last column written.
constexpr int CLOSING_WIDTH = 35;

template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info)
{
  return info.param.name;
}

inline std::string padded(const std::string& text, size_t width) { return text + std::string(width - text.size(), ' '); }

// A directory of its own for each case; the loader is given short relative
// names, as a user would type them.
class LoadTest : public DebuggerTest {
 protected:
  void SetUp() override
  {
    DebuggerTest::SetUp();
    char pattern[] = "/tmp/dbg68-load-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override
  {
    if (chdir("/") == 0) std::system(("rm -rf " + dir_).c_str());
    DebuggerTest::TearDown();
    if (counting_) board_line_close();
  }

  // From here on the board is reached through a peer that counts the page
  // reads ("bms ") and writes ("bmr ") the monitor is asked for.
  void count_exchanges()
  {
    line_close();
    ASSERT_TRUE(board_line_open(0));
    line_open_peer(&CountingPeer);
    counting_ = true;
    reset_counts();
  }
  static void reset_counts() { reads() = writes() = 0; }
  static int& reads()
  {
    static int count = 0;
    return count;
  }
  static int& writes()
  {
    static int count = 0;
    return count;
  }

  static void write_file(const char* name, const std::string& text)
  {
    std::ofstream(name, std::ios::binary) << text;
  }
  static std::vector<uint8_t> read_file(const char* name)
  {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  static bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

  // A small program with code and data across more than one page:
  // prog.bin is its image, prog.o and prog.elf (linked at the address) the
  // objects the converters read.
  void assemble(uint32_t address)
  {
    std::string source =
        "\t.text\nstart:\n\tmoveq #5,%d0\n\tmove.l #0x12345678,%d1\nloop:\n\taddq.l #1,%d2\n"
        "\tdbra %d0,loop\n\tfmove.x #0r1.5,%fp0\n\ttrap #15\n";
    for (int i = 0; i < 300; ++i) source += "\t.byte " + std::to_string((i * 7 + 3) & 0xFF) + "\n";
    write_file("prog.s", source);
    if (!run("m68k-linux-gnu-as -m68020 -m68881 -o prog.o prog.s")) GTEST_SKIP() << "no m68k-linux-gnu-as";
    char link[128];
    std::snprintf(link, sizeof link, "m68k-linux-gnu-ld -Ttext=0x%x -e start -o prog.elf prog.o", unsigned(address));
    ASSERT_TRUE(run(link));
    ASSERT_TRUE(run("m68k-linux-gnu-objcopy -O binary prog.elf prog.bin"));
    image_ = read_file("prog.bin");
    ASSERT_GT(image_.size(), 300u);
  }

  // Target memory, read back through the board after the program has ended.
  static std::vector<uint8_t> target(uint32_t address, uint32_t count)
  {
    std::vector<uint8_t> bytes;
    serial_open();
    for (uint32_t done = 0; done < count; done += 256) {
      read_back_page(address + done);
      for (int i = 0; i < 256 && done + i < count; ++i) bytes.push_back(uint8_t(MemoryPage[i]));
    }
    serial_close();
    return bytes;
  }

  // The image at address, the background for 256 bytes on either side.
  static void expect_loaded(uint32_t address, const std::vector<uint8_t>& image)
  {
    std::vector<int> expected(256, -1);
    expected.insert(expected.end(), image.begin(), image.end());
    expected.insert(expected.end(), 256, -1);
    expect_memory(address - 256, expected);
  }

  // Expected bytes from an address, -1 for the background.
  static void expect_memory(uint32_t address, const std::vector<int>& expected)
  {
    std::vector<uint8_t> found = target(address, uint32_t(expected.size()));
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const uint32_t at = address + uint32_t(i);
      ASSERT_EQ(found[i], expected[i] < 0 ? background(at) : uint8_t(expected[i]))
          << "at target address 0x" << std::hex << at;
    }
  }

  // The background around where a load is expected, written before the run.
  static void plant_background(uint32_t around)
  {
    std::vector<uint8_t> bytes;
    const uint32_t first = around - BACKGROUND_MARGIN;
    for (uint32_t i = 0; i < 3 * BACKGROUND_MARGIN; ++i) bytes.push_back(background(first + i));
    plant(first, bytes);
  }

  // The background around `around`, then a load through the menu: item 8
  // s file load, 9 h file load; the offset typed at "ADDRESS = ", then the name.
  static void plant_then_load(uint32_t around, int item, const std::string& offset, const std::string& name)
  {
    plant_background(around);
    answer_ready();
    press(Key::Right, item);
    press(Key::Space);
    type_text((offset + "\r").c_str());
    type_text((name + "\r").c_str());
    press_quit();
  }

  // The background over a range of any size.
  static void plant_range(uint32_t first, uint32_t count)
  {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < count; ++i) bytes.push_back(background(first + i));
    plant(first, bytes);
  }

  // The menu item, the offset and the name, without the closing q.
  static void start_load(int item, const std::string& offset, const std::string& name)
  {
    answer_ready();
    press(Key::Right, item);
    press(Key::Space);
    type_text((offset + "\r").c_str());
    type_text((name + "\r").c_str());
  }

  std::string dir_;
  std::vector<uint8_t> image_;
  bool counting_ = false;

 private:
  // The command line the host is sending, up to its CR.
  static void count_byte(uint8_t byte)
  {
    static std::string line;
    if (byte == '\r') {
      if (line.rfind("bms ", 0) == 0) ++reads();
      if (line.rfind("bmr ", 0) == 0) ++writes();
      line.clear();
    } else if (line.size() < 16) {
      line += char(byte);
    }
  }
  static void counted_put(uint8_t byte)
  {
    count_byte(byte);
    board_line_put(byte);
  }
  static constexpr LinePeer CountingPeer = {board_line_get, counted_put, board_line_idle};
};

