// ELF executables at "s file load ": a C program compiled and linked here
// with the m68k cross tools loads to the same memory as its S-records from
// objcopy (the .bss tail as zeros besides), 256 bytes around each segment
// untouched, and offers its entry as PC; a malformed file, cut or
// corrupted, is refused with its message and writes nothing.
#include <cstring>
#include <sstream>

#include "tests/loaders/load_fixture.h"

namespace {

constexpr uint32_t ELF_OFFSET = 0x10000;   // the ELF load's offset, beside the S-records' 0
constexpr int PC_COLUMN = 73, PC_ROW = 17;  // the PC field of the register window

// "ELF ﾍｯﾀﾞ ｴﾗ-", "ELF ｾｸﾞﾒﾝﾄ ｴﾗ-", "m68k ELF ﾌﾟﾛｸﾞﾗﾑ ﾃﾞﾊ ﾅｲ"
const std::string BAD_HEADER = "ELF \xcd\xaf\xc0\xde \xb4\xd7-";
const std::string BAD_SEGMENT = "ELF \xbe\xb8\xde\xd2\xdd\xc4 \xb4\xd7-";
const std::string NOT_M68K = "m68k ELF \xcc\xdf\xdb\xb8\xde\xd7\xd1 \xc3\xde\xca \xc5\xb2";

// .text across a page boundary, .data loaded at another address than it
// runs at (its physical address), .bss after it.
const char* const ProgramSource =
    "int counter = 7;\n"
    "int table[40] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};\n"
    "int scratch[300];\n"
    "void start(void)\n"
    "{\n"
    "  for (int i = 0; i < 40; ++i) scratch[i] = table[i] * counter + i;\n"
    "  __asm__ volatile(\"trap #15\");\n"
    "}\n";
const char* const LinkerScript =
    "PHDRS { text PT_LOAD; data PT_LOAD; }\n"
    "SECTIONS {\n"
    "  .text 0x30F0 : { *(.text*) *(.rodata*) } :text\n"
    "  .data 0x5180 : AT(0x7040) { *(.data*) } :data\n"
    "  .bss : { *(.bss*) *(COMMON) } :data\n"
    "}\n";

struct Segment {
  uint32_t address, file_size, memory_size;
};

uint32_t big_endian(const std::vector<uint8_t>& bytes, size_t at, int size)
{
  uint32_t value = 0;
  for (int i = 0; i < size; ++i) value = value << 8 | bytes.at(at + i);
  return value;
}
void set_big_endian(std::vector<uint8_t>* bytes, size_t at, int size, uint32_t value)
{
  for (int i = size - 1; i >= 0; --i, value >>= 8) bytes->at(at + i) = uint8_t(value);
}

class ElfLoadTest : public LoadTest {
 protected:
  // prog.elf, prog.o and prog.s19 from the cross compiler, linker and objcopy.
  // The link by the script above, or by the options given.
  void build_program(const char* link = "-Wl,-T,prog.ld,-e,start,--build-id=none")
  {
    write_file("prog.c", ProgramSource);
    write_file("prog.ld", LinkerScript);
    ASSERT_TRUE(run("m68k-linux-gnu-gcc -m68020 -O1 -ffreestanding -fno-pic -c -o prog.o prog.c"))
        << "m68k-linux-gnu-gcc is needed";
    ASSERT_TRUE(run(std::string("m68k-linux-gnu-gcc -m68020 -nostdlib -static -no-pie ") + link +
                    " -o prog.elf prog.o"));
    ASSERT_TRUE(run("m68k-linux-gnu-objcopy -O srec prog.elf prog.s19"));
    elf_ = read_file("prog.elf");
    segments_ = loadable_segments();
    ASSERT_EQ(segments_.size(), 2u);
  }

  // The PT_LOAD entries as readelf tells them.
  std::vector<Segment> loadable_segments()
  {
    std::vector<Segment> found;
    EXPECT_EQ(std::system("m68k-linux-gnu-readelf -lW prog.elf > phdrs.txt"), 0);
    std::ifstream in("phdrs.txt");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string type, offset, virt, phys, file_size, memory_size;
      if (!(words >> type >> offset >> virt >> phys >> file_size >> memory_size) || type != "LOAD") continue;
      found.push_back({uint32_t(std::stoul(phys, nullptr, 16)), uint32_t(std::stoul(file_size, nullptr, 16)),
                       uint32_t(std::stoul(memory_size, nullptr, 16))});
    }
    return found;
  }

  // The offset of the first PT_LOAD entry of the program header table.
  size_t first_load_entry() const
  {
    const uint32_t table = big_endian(elf_, 28, 4);
    const uint32_t count = big_endian(elf_, 44, 2);
    for (uint32_t i = 0; i < count; ++i)
      if (big_endian(elf_, table + 32 * i, 4) == 1) return table + 32 * i;
    return 0;
  }

  void plant_around_segments(uint32_t offset)
  {
    for (const Segment& s : segments_) plant_range(offset + s.address - 256, s.memory_size + 512);
  }

  // Target memory after the S-records at 0 and the ELF file at ELF_OFFSET:
  // the same around every segment, but for the zeros of its .bss tail.
  void expect_elf_as_records() const
  {
    for (const Segment& s : segments_) {
      const std::vector<uint8_t> from_records = target(s.address - 256, s.memory_size + 512);
      const std::vector<uint8_t> from_elf = target(ELF_OFFSET + s.address - 256, s.memory_size + 512);
      for (uint32_t i = 0; i < from_elf.size(); ++i) {
        const uint32_t at = s.address - 256 + i;   // the address as linked
        const bool in_file = at >= s.address && at < s.address + s.file_size;
        const bool in_bss = at >= s.address + s.file_size && at < s.address + s.memory_size;
        const uint8_t want = in_file ? from_records[i] : in_bss ? 0 : background(ELF_OFFSET + at);
        ASSERT_EQ(from_elf[i], want) << "at 0x" << std::hex << at << " + the offset";
        if (!in_file) {
          ASSERT_EQ(from_records[i], background(at)) << "S-records at 0x" << std::hex << at;
        }
      }
    }
  }

  std::vector<uint8_t> elf_;
  std::vector<Segment> segments_;
};

TEST_F(ElfLoadTest, LoadsAsItsSRecordsWithZerosForBssAndOffersTheEntryAsPc)
{
  build_program();
  if (HasFatalFailure()) return;
  plant_around_segments(0);
  plant_around_segments(ELF_OFFSET);
  start_load(8, "0", "prog.s19");
  hold_keys_until([] { return text_at(45, BOTTOM, 8) == "complete"; });
  press(Key::Space);   // s file load is still the item selected
  type_text("10000\rprog.elf\r");
  // Each segment's line, as seen while the load looks for ESC.
  std::vector<std::string> lines;
  hold_keys_until([&] {
    const std::string shown = text_at(45, BOTTOM, 23);
    if (shown.rfind("ELF ", 0) == 0 && (lines.empty() || lines.back() != shown)) lines.push_back(shown);
    return text_at(45, BOTTOM, 8) == "complete" && text_at(PC_COLUMN, PC_ROW, 8) != "00000400";
  });
  std::string pc_shown;
  checkpoint([&] { pc_shown = text_at(PC_COLUMN - 2, PC_ROW, 10); });
  press_quit();
  harness_run();

  EXPECT_EQ(text_at(45, BOTTOM, 8), "complete") << screen();
  char pc[16];
  std::snprintf(pc, sizeof pc, "PC%08x", unsigned(ELF_OFFSET + big_endian(elf_, 24, 4)));
  EXPECT_EQ(pc_shown, pc) << screen();
  EXPECT_EQ(image_long(REG_PC), ELF_OFFSET + big_endian(elf_, 24, 4));
  std::vector<std::string> want_lines;
  for (size_t i = 0; i < segments_.size(); ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "ELF %d %8x %8x", int(i + 1), unsigned(ELF_OFFSET + segments_[i].address),
                  unsigned(segments_[i].memory_size));
    want_lines.push_back(line);
  }
  EXPECT_EQ(lines, want_lines);
  expect_elf_as_records();
}

// Linked as users link (-Ttext alone), the first segment starts a page
// below .text with the ELF header, the program headers and padding: those
// are not written, and the memory below .text keeps what it held.
TEST_F(ElfLoadTest, HeadersBeforeTheFirstSectionAreNotWritten)
{
  build_program("-Wl,-Ttext=0x30F0,-e,start,--build-id=none");
  if (HasFatalFailure()) return;
  ASSERT_LT(segments_[0].address, 0x30F0u) << "the linker no longer puts the headers in the first segment";
  plant_around_segments(0);
  plant_around_segments(ELF_OFFSET);
  start_load(8, "0", "prog.s19");
  hold_keys_until([] { return text_at(45, BOTTOM, 8) == "complete"; });
  press(Key::Space);
  type_text("10000\rprog.elf\r");
  hold_keys_until([] { return text_at(45, BOTTOM, 8) == "complete" && text_at(PC_COLUMN, PC_ROW, 8) != "00000400"; });
  press_quit();
  harness_run();

  EXPECT_EQ(text_at(45, BOTTOM, 8), "complete") << screen();
  expect_elf_as_records();
}

// The entry offered as PC goes to the target with the next trace: one step
// runs the program's first instruction.
TEST_F(ElfLoadTest, TheNextTraceStartsAtTheEntry)
{
  build_program();
  if (HasFatalFailure()) return;
  const uint32_t entry = big_endian(elf_, 24, 4);
  plant_around_segments(0);
  start_load(8, "0", "prog.elf");
  hold_keys_until([] { return text_at(45, BOTTOM, 8) == "complete"; });
  press(Key::Right, 7);   // h file load, DIS, ..., trace
  press(Key::Space);
  type_text("1\r");
  hold_keys_until([entry] { return image_long(REG_PC) != entry; });
  press_quit();
  harness_run();
  EXPECT_GT(image_long(REG_PC), entry) << screen();
  EXPECT_LT(image_long(REG_PC), segments_[0].address + segments_[0].file_size) << screen();
}

// ---- malformed files: the message, and nothing written ----

struct MalformedCase {
  const char* name;
  void (*spoil)(std::vector<uint8_t>* elf, size_t load_entry);   // load_entry: the first PT_LOAD
  const std::string* message;
};

const MalformedCase MalformedCases[] = {
    {"cut_in_identification", [](std::vector<uint8_t>* e, size_t) { e->resize(10); }, &BAD_HEADER},
    {"cut_in_header", [](std::vector<uint8_t>* e, size_t) { e->resize(40); }, &BAD_HEADER},
    {"cut_in_program_headers", [](std::vector<uint8_t>* e, size_t) { e->resize(52 + 40); }, &BAD_HEADER},
    {"program_headers_past_the_end", [](std::vector<uint8_t>* e, size_t) { set_big_endian(e, 28, 4, 0xFFFFFF00); },
     &BAD_HEADER},
    {"program_header_size_wrong", [](std::vector<uint8_t>* e, size_t) { set_big_endian(e, 42, 2, 16); }, &BAD_HEADER},
    {"no_program_headers", [](std::vector<uint8_t>* e, size_t) { set_big_endian(e, 44, 2, 0); }, &BAD_HEADER},
    {"segment_past_the_end",
     [](std::vector<uint8_t>* e, size_t p) {
       set_big_endian(e, p + 4, 4, uint32_t(e->size()) - 8);
       set_big_endian(e, p + 16, 4, 0x100);
       set_big_endian(e, p + 20, 4, 0x100);
     },
     &BAD_SEGMENT},
    {"file_size_over_memory_size", [](std::vector<uint8_t>* e, size_t p) { set_big_endian(e, p + 20, 4, 1); },
     &BAD_SEGMENT},
    {"absurd_memory_size", [](std::vector<uint8_t>* e, size_t p) { set_big_endian(e, p + 20, 4, 0xFFFFFFF0); },
     &BAD_SEGMENT},
    {"past_the_address_space",
     [](std::vector<uint8_t>* e, size_t p) { set_big_endian(e, p + 12, 4, 0xFFFFFFF0); }, &BAD_SEGMENT},
    {"not_m68k", [](std::vector<uint8_t>* e, size_t) { set_big_endian(e, 18, 2, 3); }, &NOT_M68K},
    {"little_endian", [](std::vector<uint8_t>* e, size_t) { e->at(5) = 1; }, &NOT_M68K},
    {"sixty_four_bit", [](std::vector<uint8_t>* e, size_t) { e->at(4) = 2; }, &NOT_M68K},
    {"relocatable_object", nullptr, &NOT_M68K},   // prog.o as it is
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class MalformedElfTest : public ElfLoadTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedElfTest, SaysWhyAndWritesNothing)
{
  const MalformedCase& c = GetParam();
  build_program();
  if (HasFatalFailure()) return;
  std::vector<uint8_t> spoilt = c.spoil ? elf_ : read_file("prog.o");
  if (c.spoil) c.spoil(&spoilt, first_load_entry());
  write_file("bad.elf", std::string(spoilt.begin(), spoilt.end()));
  plant_around_segments(0);
  start_load(8, "0", "bad.elf");
  press_quit();
  harness_run();

  EXPECT_EQ(text_at(45, BOTTOM, 34), padded(*c.message, 34)) << screen();
  EXPECT_EQ(image_long(REG_PC), 0x400u);
  for (const Segment& s : segments_) {
    std::vector<int> untouched(s.memory_size + 512, B);
    expect_memory(s.address - 256, untouched);
  }
}

INSTANTIATE_TEST_SUITE_P(Elf, MalformedElfTest, ::testing::ValuesIn(MalformedCases), case_name<MalformedCase>);

}  // namespace
