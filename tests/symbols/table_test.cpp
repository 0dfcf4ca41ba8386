// The symbol table: nm listings and ELF files read, which name an address
// shows, and the names typed for addresses.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "cross_program.h"
#include "src/symbols/symbols.h"

namespace {

class SymbolTable : public CrossProgram {
 protected:
  void TearDown() override {
    symbols_clear();
    CrossProgram::TearDown();
  }
  std::string write(const char* name, const std::string& text) {
    std::ofstream(path(name)) << text;
    return path(name);
  }
};

struct Lookup {
  uint32_t address;
  const char* shown;   // nullptr: no name there
};

TEST_F(SymbolTable, AnNmListingNamesItsAddresses) {
  const std::string listing = write("list.nm",
                                    "\n"
                                    "prog.o:\n"
                                    "         U printf\n"
                                    "00001000 t local_first\n"
                                    "00001000 T global_second\n"
                                    "00002000 D data\n"
                                    "00002000 T code\n"
                                    "00003000 t .L12\n"
                                    "00004000 N debugging\n"
                                    "00005000 A absolute\n"
                                    "0000600a b counter\n");
  std::string message;
  ASSERT_TRUE(symbols_read_file(listing.c_str(), &message)) << message;
  const Lookup lookups[] = {
      {0x1000, "global_second"},   // global before local
      {0x2000, "code"},            // a function before data
      {0x3000, nullptr},           // the assembler's own labels are left out
      {0x4000, nullptr},           // debugging entries too
      {0x5000, "absolute"},
      {0x600A, "counter"},
      {0x600B, nullptr},
  };
  for (const Lookup& l : lookups) {
    const char* shown = symbol_name_at(l.address);
    if (!l.shown) {
      EXPECT_EQ(shown, nullptr) << std::hex << l.address;
    } else {
      EXPECT_STREQ(shown, l.shown) << std::hex << l.address;
    }
  }

  struct Typed {
    const char* text;
    bool known;
    uint32_t address;
  };
  const Typed typed[] = {
      {"local_first", true, 0x1000}, {"data", true, 0x2000},      {"counter+16", true, 0x6020},
      {"code-1", true, 0x1FFF},      {"code+ffffffff", true, 0x1FFF}, {"printf", false, 0},
      {"code+", false, 0},           {"code+1g", false, 0},        {"nothing", false, 0},
      {"", false, 0},                {"+10", false, 0},
  };
  for (const Typed& t : typed) {
    uint32_t address = 0;
    EXPECT_EQ(symbol_value(t.text, &address), t.known) << t.text;
    if (t.known) {
      EXPECT_EQ(address, t.address) << t.text;
    }
  }
}

TEST_F(SymbolTable, ANameWithASignInItIsFoundWholeFirst) {
  std::string message;
  ASSERT_TRUE(symbols_read_file(write("signs.nm", "00001000 T a-b\n00002000 T a\n").c_str(), &message));
  uint32_t address = 0;
  ASSERT_TRUE(symbol_value("a-b", &address));
  EXPECT_EQ(address, 0x1000u);
  ASSERT_TRUE(symbol_value("a-b+2", &address));
  EXPECT_EQ(address, 0x1002u);
  ASSERT_TRUE(symbol_value("a-2", &address));
  EXPECT_EQ(address, 0x1FFEu);
}

// A file that will not do says why, with its name, and the symbols known
// before stay known.
TEST_F(SymbolTable, AFileThatWillNotDoLeavesTheKnownSymbols) {
  std::string message;
  ASSERT_TRUE(symbols_read_file(write("good.nm", "00001000 T kept\n").c_str(), &message));
  ASSERT_EQ(run_command("cp " + path("prog.elf") + " " + path("stripped.elf") + " && m68k-linux-gnu-strip " +
                        path("stripped.elf") + " && echo ok"),
            "ok\n");
  std::ifstream elf(path("prog.elf"), std::ios::binary);
  std::string head(64, '\0');
  elf.read(&head[0], 64);
  const struct {
    std::string file;
    const char* says;
  } bad[] = {
      {write("bad.nm", "00001000 T fine\nthis is no listing\n"), ":2: not an nm line"},
      {write("address.nm", "0000100G T odd\n"), ":1: not an nm line"},
      {path("missing.nm"), "No such file"},
      {path("stripped.elf"), "no symbol table"},
      {write("cut.elf", head), "cut short"},
      {write("header.elf", head.substr(0, 40)), "not a readable ELF file"},
      {"/bin/true", "not a 32-bit big-endian m68k ELF file"},
  };
  for (const auto& b : bad) {
    message.clear();
    EXPECT_FALSE(symbols_read_file(b.file.c_str(), &message)) << b.file;
    EXPECT_NE(message.find(b.file), std::string::npos) << message;
    EXPECT_NE(message.find(b.says), std::string::npos) << message;
    EXPECT_STREQ(symbol_name_at(0x1000), "kept") << b.file;
  }
}

// The ELF file and nm's listing of it give the same names.
TEST_F(SymbolTable, AnElfFileGivesWhatNmListsOfIt) {
  std::string message;
  ASSERT_TRUE(symbols_read_file(path("prog.nm").c_str(), &message)) << message;
  const int from_listing = symbol_count();
  std::istringstream listing(run_command("cat " + path("prog.nm")));
  std::vector<std::pair<uint32_t, std::string>> shown;
  std::string line;
  while (std::getline(listing, line)) {
    unsigned address;
    char name[128];
    if (std::sscanf(line.c_str(), "%x %*c %127s", &address, name) == 2) shown.push_back({address, symbol_name_at(address)});
  }
  ASSERT_GE(shown.size(), 4u);

  ASSERT_TRUE(symbols_read_file(path("prog.elf").c_str(), &message)) << message;
  EXPECT_EQ(symbol_count(), from_listing);
  for (const auto& s : shown) EXPECT_EQ(symbol_name_at(s.first), s.second) << std::hex << s.first;
  EXPECT_STREQ(symbol_name_at(0x4000), "square");
  uint32_t address = 0;
  ASSERT_TRUE(symbol_value("_start", &address));
  EXPECT_EQ(address, 0x403Cu);
}

}  // namespace
