// A small C program compiled and linked at test time with Debian's m68k
// cross tools, in a directory of its own: prog.elf linked at 0x4000, its
// S-records prog.mot, its .text as raw bytes text.bin and nm's listing
// prog.nm.
//   0x4000 square (local)   0x400A fill   0x403C _start: JSR $400A <fill>
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "common/tmux.h"

constexpr const char* CROSS_PROGRAM = R"(
int table[10];
static int square(int x) { return x * x; }
int fill(int n)
{
    int s = 0;
    for (int i = 0; i < n; ++i) {
        table[i] = square(i);
        s += table[i];
    }
    return s;
}
void _start(void)
{
    for (;;) {
        fill(10);
        __asm__ volatile("trap #15");
    }
}
)";

// Builds the program in SetUp and removes it in TearDown; `Base` is the
// fixture it stands on.
template <class Base = ::testing::Test>
class CrossProgramOn : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    char name[] = "/tmp/dbg68-symbols-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
    const std::string c = dir + "/prog.c";
    FILE* f = fopen(c.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(CROSS_PROGRAM, f);
    fclose(f);
    const std::string log = run_command(
        "cd " + dir + " && m68k-linux-gnu-gcc -m68020 -O1 -fno-inline -fno-function-cse -nostdlib -static"
        " -Wl,-Ttext=0x4000 -Wl,--build-id=none -o prog.elf prog.c 2>&1"
        " && m68k-linux-gnu-objcopy -O srec prog.elf prog.mot 2>&1"
        " && m68k-linux-gnu-objcopy -O binary -j .text prog.elf text.bin 2>&1"
        " && m68k-linux-gnu-nm prog.elf > prog.nm 2>&1 && echo BUILT");
    ASSERT_NE(log.find("BUILT"), std::string::npos) << "the m68k cross tools are part of the test set-up:\n" << log;
  }
  void TearDown() override {
    if (!dir.empty()) run_command("rm -rf " + dir);
    Base::TearDown();
  }
  std::string path(const char* file) const { return dir + "/" + file; }

  std::string dir;
};
using CrossProgram = CrossProgramOn<>;
