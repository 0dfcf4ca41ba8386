// Symbols on the PC-9801 build: a label row in its own colour before the
// instruction, and a named call target.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "harness98.h"
#include "platform/console/scripted_console.h"
#include "src/symbols/symbols.h"

namespace {

class Pc98SymbolsTest : public Pc98EndToEndTest {
 protected:
  void SetUp() override {
    Pc98EndToEndTest::SetUp();
    char name[] = "/tmp/dbg68n98-symbols-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    listing = name;
    std::ofstream(listing) << "00000400 T start\n00000436 t square\n";
    std::string message;
    ASSERT_TRUE(symbols_read_file(listing.c_str(), &message)) << message;
  }
  void TearDown() override {
    symbols_clear();
    if (!listing.empty()) unlink(listing.c_str());
    Pc98EndToEndTest::TearDown();
  }
  std::string listing;
};

// The board's demonstration program: 400 LEA, 404 and 406 MOVEQ, 408
// MOVEQ, 40A SUB.W, 40C BSR.S 436.
TEST_F(Pc98SymbolsTest, ALabelRowInYellowAndANamedCall) {
  answer_ready98();
  press98(Key98::Quit);
  EXPECT_EQ(harness98_run(), 1);
  EXPECT_EQ(screen_text(1, 1, 42), "start:" + std::string(35, ' ') + "|");
  for (int column = 1; column <= 6; ++column) EXPECT_EQ(cell_attribute(column, 1), 0x06u) << column;
  EXPECT_EQ(screen_text(1, 2, 4), "400:");
  EXPECT_NE(screen_text(1, 7, 41).find("BSR       $436 <square>"), std::string::npos) << screen_text(1, 7, 41);
}

}  // namespace
