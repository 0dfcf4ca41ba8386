// dis68 on an ELF file written by the cross tools: the executable sections
// at their addresses with label rows, the same instructions as the raw .text,
// a range by address or name, and files that are no m68k ELF.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cross_program.h"

namespace {

const std::string Dis68 = std::string(DBG68_BINARY_DIR) + "/dis68";

struct Outcome {
  int status;
  std::string out, err;
};

class Dis68Elf : public CrossProgram {
 protected:
  Outcome dis68(const std::string& args) {
    const std::string out = path("out"), err = path("err");
    const int raw = std::system((Dis68 + " " + args + " > " + out + " 2> " + err).c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, run_command("cat " + out), run_command("cat " + err)};
  }
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool is_label(const std::string& line) { return !line.empty() && line[0] != ' ' && line.back() == ':'; }

TEST_F(Dis68Elf, AgreesWithTheExtractedTextApartFromTheLabelRows) {
  const Outcome elf = dis68(path("prog.elf"));
  ASSERT_EQ(elf.status, 0) << elf.err;
  EXPECT_EQ(elf.err, "");
  const Outcome raw = dis68("-a 4000 " + path("text.bin"));
  ASSERT_EQ(raw.status, 0) << raw.err;

  std::vector<std::string> instructions;
  const std::vector<std::string> lines = lines_of(elf.out);
  std::vector<std::string> labels;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!is_label(lines[i])) {
      instructions.push_back(lines[i]);
      continue;
    }
    // A label row stands right before the instruction at the symbol's address.
    labels.push_back(lines[i]);
    ASSERT_LT(i + 1, lines.size());
    EXPECT_FALSE(is_label(lines[i + 1]));
    const std::string name = lines[i].substr(0, lines[i].size() - 1);
    const std::string listed = run_command("grep ' " + name + "$' " + path("prog.nm") + " | cut -c5-8");
    std::string address = listed.substr(0, 4);
    for (char& c : address) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(lines[i + 1].substr(5, 5), address + ":") << lines[i + 1];
  }
  EXPECT_EQ(instructions, lines_of(raw.out));
  EXPECT_EQ(labels, (std::vector<std::string>{"square:", "fill:", "_start:"}));
}

TEST_F(Dis68Elf, StartAndStopByAddressOrName) {
  const std::vector<std::string> all = lines_of(dis68(path("prog.elf")).out);
  auto from = [&](const std::string& first, const std::string& last) {
    std::vector<std::string> part;
    bool in = false;
    for (const std::string& line : all) {
      if (line == first) in = true;
      if (line == last) break;
      if (in) part.push_back(line);
    }
    return part;
  };
  const std::vector<std::string> fill_only = from("fill:", "_start:");
  ASSERT_GT(fill_only.size(), 3u);
  for (const char* args : {"--start fill --stop _start", "--start 400a --stop 403C", "--stop _start --start fill",
                           "--start square+a --stop fill+32"}) {
    const Outcome r = dis68(std::string(args) + " " + path("prog.elf"));
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    EXPECT_EQ(lines_of(r.out), fill_only) << args;
  }
  const Outcome tail = dis68("--start _start " + path("prog.elf"));
  EXPECT_EQ(lines_of(tail.out), from("_start:", "no such line")) << tail.out;

  const Outcome unknown = dis68("--start nowhere " + path("prog.elf"));
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("no such address or symbol: 'nowhere'"), std::string::npos) << unknown.err;
  EXPECT_EQ(unknown.out, "");
  const Outcome raw = dis68("--start 0 " + path("text.bin"));
  EXPECT_EQ(raw.status, 2);
  EXPECT_NE(raw.err.find("--start and --stop are for ELF files"), std::string::npos) << raw.err;
}

// A stop inside an instruction keeps it, with its own words: for every
// instruction of more than one word, a range of its first word alone lists
// it as the whole listing does.
TEST_F(Dis68Elf, AStopInsideAnInstructionShowsItWhole) {
  const std::vector<std::string> all = lines_of(dis68(path("prog.elf")).out);
  int checked = 0;
  for (const std::string& line : all) {
    if (is_label(line) || line.size() < 20 || line[16] == ' ') continue;   // one word only
    const std::string address = line.substr(0, 9).substr(line.find_first_not_of(' '));
    char stop[16];
    std::snprintf(stop, sizeof stop, "%lx", std::stoul(address, nullptr, 16) + 2);
    const Outcome r = dis68("--start " + address + " --stop " + stop + " " + path("prog.elf"));
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> listed = lines_of(r.out);
    if (!listed.empty() && is_label(listed.front())) listed.erase(listed.begin());
    EXPECT_EQ(listed, std::vector<std::string>{line}) << address;
    ++checked;
  }
  EXPECT_GT(checked, 3) << "the program has instructions of several words";
}

// A host program, and the m68k program cut short, get a message and no listing.
TEST_F(Dis68Elf, AFileThatIsNoM68kElfIsSaid) {
  const struct {
    std::string file;
    const char* says;
  } cases[] = {
      {"/bin/true", "not a 32-bit big-endian m68k ELF file"},
      {path("header.elf"), "not a readable ELF file"},
      {path("cut.elf"), "the ELF file is cut short"},
  };
  ASSERT_EQ(run_command("head -c 40 " + path("prog.elf") + " > " + path("header.elf") + " && head -c 200 " +
                        path("prog.elf") + " > " + path("cut.elf") + " && echo ok"),
            "ok\n");
  for (const auto& c : cases) {
    const Outcome r = dis68(c.file);
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_EQ(r.out, "") << c.file;
    EXPECT_NE(r.err.find(c.file + ": " + c.says), std::string::npos) << r.err;
  }
}

}  // namespace
