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

namespace {
// Builds with `build` in a new directory holding `file` with `source`, and
// reads p.bin and p.elf's symbols from it.
std::vector<uint8_t> build_in_temporary(const std::string& file, const std::string& source,
                                        const std::string& build) {
  char dir[] = "/tmp/board_asm_XXXXXX";
  if (!mkdtemp(dir)) return {};
  std::string d = dir;
  std::ofstream(d + "/" + file) << source << "\n";
  std::string errors = run_command("cd " + d + " && " + build);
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
}  // namespace

std::vector<uint8_t> assemble(const std::string& source, uint32_t origin) {
  return build_in_temporary("p.s", source,
                            "m68k-linux-gnu-as -m68020 -m68881 -o p.o p.s 2>&1 && "
                            "m68k-linux-gnu-ld -Ttext=" + hex(origin) + " -e 0 -o p.elf p.o 2>&1 && "
                            "m68k-linux-gnu-objcopy -O binary -j .text p.elf p.bin 2>&1");
}

std::vector<uint8_t> compile_c(const std::string& source, uint32_t origin) {
  return build_in_temporary("p.c", source,
                            "m68k-linux-gnu-gcc -m68020 -m68881 -O2 -nostdlib -ffreestanding -static -Wl,-Ttext=" +
                                hex(origin) + " -Wl,--build-id=none -o p.elf p.c -lgcc 2>&1 && "
                                "m68k-linux-gnu-objcopy -O binary p.elf p.bin 2>&1");
}

CpuResult run_compiled(Cpu* cpu, const std::string& source, uint32_t stack) {
  constexpr uint32_t AT = 0x4000;
  std::vector<uint8_t> image = compile_c(source, AT);
  if (image.empty()) return {CpuStop::Halted, 0, 0};
  cpu_write(cpu, AT, image.data(), uint32_t(image.size()));
  CpuContext x;
  cpu_get_context(cpu, &x);
  x.pc = label_address("_start");
  x.sr = 0x2700;
  x.a[7] = stack;
  cpu_set_context(cpu, x);
  CpuResult r;
  do r = cpu_run(cpu, nullptr, 0, nullptr, 100000);
  while (r.stop == CpuStop::Slice);
  return r;
}

uint32_t label_address(const std::string& label) {
  auto it = labels.find(label);
  EXPECT_NE(it, labels.end()) << label;
  return it == labels.end() ? 0 : it->second;
}
