#include "assemble.h"

#include <gtest/gtest.h>

#include "common/tmux.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace {
std::map<std::string, uint32_t> labels;

std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", v);
  return text;
}
}  // namespace

std::vector<uint8_t> assemble(const std::string& source, uint32_t origin) {
  char dir[] = "/tmp/board_asm_XXXXXX";
  if (!mkdtemp(dir)) return {};
  std::string d = dir;
  std::ofstream(d + "/p.s") << source << "\n";
  std::string link = "m68k-linux-gnu-as -m68020 -m68881 -o " + d + "/p.o " + d + "/p.s 2>&1 && "
                     "m68k-linux-gnu-ld -Ttext=" + hex(origin) + " -e 0 -o " + d + "/p.elf " +
                     d + "/p.o 2>&1 && m68k-linux-gnu-objcopy -O binary -j .text " + d + "/p.elf " + d + "/p.bin 2>&1";
  std::string errors = run_command(link);
  std::vector<uint8_t> bytes;
  std::ifstream bin(d + "/p.bin", std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(bin), {});
  labels.clear();
  std::istringstream symbols(run_command("m68k-linux-gnu-nm " + d + "/p.elf"));
  std::string value, kind, name;
  while (symbols >> value >> kind >> name) labels[name] = uint32_t(std::stoul(value, nullptr, 16));
  run_command("rm -rf " + d);
  EXPECT_FALSE(bytes.empty()) << errors;
  return bytes;
}

uint32_t label_address(const std::string& label) {
  auto it = labels.find(label);
  EXPECT_NE(it, labels.end()) << label;
  return it == labels.end() ? 0 : it->second;
}
