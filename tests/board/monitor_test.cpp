// The monitor over its byte stream, driven the way the debugger drives it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "assemble.h"
#include "board/board.h"

namespace {

// The register image at SAVE is read and written as a page: D0-D7 from offset 0, A0-A7 from 32, PC
// at 64, SR at 68, the floating-point registers from 104 in 12 bytes each, FPIAR at 208 and the
// breakpoints from 212. The 32-byte command block goes to BLOCK.
constexpr uint32_t SAVE = 0x8005C, BLOCK = 0x80F8C;

struct Host : ::testing::Test {
  Monitor* m = monitor_create();
  // Members are initialised in the order they are declared, so the monitor must stay above this
  // one. Taking the output here keeps the banner out of the first reply a test looks at.
  std::string out = monitor_take_output(m);
  ~Host() override { monitor_destroy(m); }

  // Sends bytes and lets a started program run until it stops (bounded).
  std::string send(const std::string& bytes) {
    for (char ch : bytes) monitor_receive(m, uint8_t(ch));
    // A program that never stops ends this loop after 20000 turns and is still running when send()
    // returns, so a test of an endless program feeds the monitor itself.
    for (int i = 0; i < 20000 && monitor_running(m); i++) monitor_run(m, 1000);
    out = monitor_take_output(m);
    return out;
  }
  // A page read as the host does it: the text before '@' is skipped.
  std::string read_page(uint32_t address) {
    char line[32];
    std::snprintf(line, sizeof line, "bms %X\r", address);
    std::string reply = send(line);
    size_t at = reply.find('@');
    EXPECT_NE(at, std::string::npos);
    EXPECT_GE(reply.size(), at + 257);
    // The search starts behind the data because a page may hold '>' as an ordinary byte; 257 is
    // the '@' and its 256 bytes.
    EXPECT_EQ(reply.find('>', at + 257), reply.size() - 1) << "one prompt, at the end";
    return reply.substr(at + 1, 256);
  }
  // The exchange has three steps in a fixed order: the command line, the host's '@', then the
  // data. The data must have the full length for the word, 256 bytes for "bmr" and 32 for "mesr";
  // with fewer the monitor is still in the transfer when this returns.
  std::string write_bytes(const char* word, uint32_t address, const std::string& data) {
    char line[32];
    std::snprintf(line, sizeof line, "%s %X\r", word, address);
    std::string reply = send(line);
    EXPECT_EQ(reply.find('@'), std::string::npos) << "no '@' before the host's own";
    EXPECT_EQ(send("@"), "@");
    return send(data);
  }
  // Builds the block with the code in byte 3 and three big-endian longs at 4, 8 and 12, so
  // command(2, 0x1000, 0x10FF, 0xAB) puts 00 00 10 00 at byte 4. The tests use 1 to set a byte, 2
  // to fill, 3 to go, 4 to trace, 5 to jump to a breakpoint, 6 to load the registers from the save
  // area and 7 to store them there.
  std::string command(uint8_t code, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
    std::string block(32, '\0');
    block[3] = char(code);
    const uint32_t fields[] = {a, b, c};
    for (int f = 0; f < 3; f++)
      for (int i = 0; i < 4; i++) block[4 + 4 * f + i] = char(fields[f] >> (24 - 8 * i));
    return write_bytes("mesr", BLOCK, block);
  }
  uint32_t long_in(const std::string& page, int offset) {
    uint32_t v = 0;
    // Without the cast a char of 0x80 or more could be sign-extended and set the bytes already
    // shifted in.
    for (int i = 0; i < 4; i++) v = v << 8 | uint8_t(page[offset + i]);
    return v;
  }
  std::string registers() {
    // The area is only an image in memory; code 7 brings it up to date with the processor before
    // it is read.
    command(7);
    return read_page(SAVE);
  }
  void load(const std::string& source, uint32_t origin) {
    std::vector<uint8_t> code = assemble(source, origin);
    // A page write takes exactly 256 bytes, so the code is padded with zeros. It must not be
    // longer than a page, as the unsigned padding length would wrap.
    write_bytes("bmr", origin, std::string(code.begin(), code.end()) + std::string(256 - code.size(), '\0'));
  }
};

// The FPIAR of the register save area is the one the program reads and sets.
TEST_F(Host, FpiarInTheSaveAreaIsTheProgramsOwn) {
  // Moving FPIAR to a data register leaves FPIAR itself alone, so D1 receives the address of the
  // fadd before it. Each TRAP #15 hands control back to the monitor.
  load(R"(
 fmove.l #3,%fp0
at: fadd.l #1,%fp0
 fmove.l %fpiar,%d1
 trap #15
again: fmove.l %fpiar,%d2
 trap #15
)", 0x2000);
  command(3, 0x2000);
  std::string page = registers();
  EXPECT_EQ(long_in(page, 208), label_address("at"));
  EXPECT_EQ(long_in(page, 4), label_address("at")) << "D1";
  // An edit of FPIAR in the area, loaded and traced over, reaches the program.
  const uint32_t edited = 0x00C0FFEE, pc = label_address("again");
  for (int i = 0; i < 4; i++) {
    page[208 + i] = char(edited >> (24 - 8 * i));
    page[64 + i] = char(pc >> (24 - 8 * i));
  }
  write_bytes("bmr", SAVE, page);
  // Order matters: code 6 puts the edited image into the processor, then code 4 executes the one
  // instruction at the new PC, which copies FPIAR to D2.
  command(6);
  command(4);
  page = registers();
  EXPECT_EQ(long_in(page, 8), edited) << "D2";
  EXPECT_EQ(long_in(page, 208), edited);
}

TEST_F(Host, BannerEchoAndPrompt) {
  Monitor* fresh = monitor_create();
  std::string banner = monitor_take_output(fresh);
  monitor_destroy(fresh);
  EXPECT_EQ(banner.back(), '>');
  // The host takes '>' as the end of a reply and '@' as the start of a page, so the banner may
  // hold the first only at its end and the second nowhere.
  EXPECT_EQ(banner.find('>'), banner.size() - 1);
  EXPECT_EQ(banner.find('@'), std::string::npos);
  EXPECT_EQ(send("\r").back(), '>');
  EXPECT_EQ(send("bm"), "bm") << "every character is echoed";
  EXPECT_EQ(send("."), ".\r\nKESTREL>") << "'.' gives up the line";
  EXPECT_EQ(send("xyz\x1b").back(), '>') << "ESC too";
  EXPECT_EQ(send("\r").find('?'), std::string::npos) << "the abandoned line is forgotten";
}

TEST_F(Host, BackspaceErasesWhatItTakesFromTheLine) {
  send("\r");
  // Backspace and DEL alike: back, blank, back for each character erased,
  // nothing once the line is empty (the prompt stays).
  EXPECT_EQ(send("dx\b"), "dx\b \b");
  // The line still holds "d" from the send before. DEL erases it, and the two backspaces that
  // follow find an empty line and print nothing.
  EXPECT_EQ(send("\x7f\b\b"), "\b \b");
  EXPECT_EQ(send("d 400\r").substr(0, 8), "d 400\r\n0") << "the line is what the screen shows";
}

TEST_F(Host, PageReadsOfRamRomAndNoMemory) {
  std::string demo = read_page(0x400);
  EXPECT_EQ(uint8_t(demo[0]), 0x41);
  EXPECT_EQ(uint8_t(demo[1]), 0xF8);
  // Offset 0x32 is address 0x432. The branch at 0x434 has displacement 0xCA, or -0x36, counted
  // from 0x436, which leads back to 0x400.
  EXPECT_EQ(long_in(demo, 0x32), 0x4E4F60CAu) << "TRAP #15 and the branch back";
  std::string rom = read_page(0xFFFF0000);
  EXPECT_EQ(long_in(rom, 4), 0x400u);
  EXPECT_EQ(rom.substr(8, 7), "KESTREL");
  EXPECT_EQ(read_page(0x20000000), std::string(256, '\xFF'));
  std::string edge = read_page(0xFFFF80);   // the last 128 bytes of RAM, then none
  EXPECT_EQ(edge.substr(128), std::string(128, '\xFF'));
  std::string wrap = read_page(0xFFFFFF80);  // the end of ROM wraps to address 0
  // 0xFFFFFF80 plus 128 passes the top of the 32-bit address space, so the second half of this
  // page comes from address 0.
  EXPECT_EQ(long_in(wrap, 128), 0x80000u);
}

TEST_F(Host, PageWriteTakesEveryByteValueUnechoed) {
  std::string data;
  for (int i = 0; i < 256; i++) data += char(255 - i);   // holds '@', '>', '.', ESC and CR
  std::string after = write_bytes("bmr", 0x3000, data);
  EXPECT_EQ(after.back(), '>');
  EXPECT_EQ(after.find('>'), after.size() - 1) << "nothing of the data is echoed";
  EXPECT_EQ(read_page(0x3000), data);
  write_bytes("bmr", 0xFFFF0000, data);
  EXPECT_EQ(read_page(0xFFFF0000).substr(8, 7), "KESTREL") << "ROM keeps its contents";
}

TEST_F(Host, SetByteAndFill) {
  // Only the low byte of the value is stored: 0x1234 leaves 0x34.
  EXPECT_EQ(command(1, 0x5000, 0x1234).back(), '>');
  EXPECT_EQ(uint8_t(read_page(0x5000)[0]), 0x34);
  // Both ends belong to the fill, so 0x1000 to 0x10FF is exactly the 256 bytes of one page.
  command(2, 0x1000, 0x10FF, 0x00AB);
  std::string page = read_page(0x1000);
  EXPECT_EQ(page, std::string(256, '\xAB'));
  EXPECT_EQ(read_page(0x1100)[0], '\0') << "the fill ends at address 2";
}

TEST_F(Host, StoreAndLoadTheWholeContext) {
  std::string image = registers();
  EXPECT_EQ(long_in(image, 64), 0x400u) << "PC";
  EXPECT_EQ(long_in(image, 68), 0x27000000u) << "SR and its two zero bytes";
  EXPECT_EQ(long_in(image, 60), INITIAL_ISP) << "A7";
  EXPECT_EQ(long_in(image, 80), INITIAL_ISP) << "ISP";
  EXPECT_EQ(long_in(image, 76), INITIAL_USP) << "USP";

  std::string edited = image;
  for (int i = 0; i < 64; i++) edited[i] = char(0x11 * (i % 15) + i);
  // These eight longs fill offsets 72 to 103, between SR and the first floating-point register.
  // USP at 76 becomes 0x000A0000 and ISP at 80 becomes 0x000C0000.
  const uint8_t control[] = {0, 0x0B, 0, 0,  0, 0x0A, 0, 0,  0, 0x0C, 0, 0,  0, 0, 0x40, 0,
                             0, 0, 0, 5,  0, 0, 0, 3,  0, 0, 0, 1,  0xCA, 0xFE, 0xBA, 0xBE};
  std::memcpy(&edited[72], control, sizeof control);
  // The SR set below has the supervisor bit on and the master bit off, so A7 is the ISP. Two
  // different values could not both come back from the processor.
  edited[60] = 0; edited[61] = 0x0C; edited[62] = 0; edited[63] = 0;   // A7 = ISP
  const uint8_t pi[12] = {0x40, 0x00, 0, 0, 0xC9, 0x0F, 0xDA, 0xA2, 0x21, 0x68, 0xC2, 0x35};
  for (int f = 0; f < 8; f++) std::memcpy(&edited[104 + 12 * f], pi, 12);
  // One register differs from the others in its last mantissa bits, which shows up registers
  // stored in the wrong order as well as lost precision.
  edited[104 + 12 * 3 + 11] = 0x36;
  // The third long lands on FPIAR at 208, and the eight after it fill the breakpoint table from
  // 212 to 243.
  const uint32_t tail[] = {0x00000030, 0x08000000, 0x00000404, 0x410, 0, 0x420, 0, 0, 0, 0, 0x436};
  for (int i = 0; i < 11; i++)
    for (int b = 0; b < 4; b++) edited[200 + 4 * i + b] = char(tail[i] >> (24 - 8 * b));
  edited[64] = 0; edited[65] = 0; edited[66] = 0x04; edited[67] = 0x08;   // PC
  edited[68] = 0x27; edited[69] = 0x1F; edited[70] = 0; edited[71] = 0;    // SR
  write_bytes("bmr", SAVE, edited);
  command(6);
  // registers() has the processor's state written over the area before reading it, so a match
  // means the values went through the processor and did not just stay in memory.
  std::string back = registers();
  EXPECT_EQ(back.substr(0, 244), edited.substr(0, 244));
  for (int i = 0; i < 244; i++)
    if (back[i] != edited[i]) ADD_FAILURE() << "offset " << i;
}

TEST_F(Host, TraceJumpAndGo) {
  std::string image = registers();
  EXPECT_EQ(command(4).back(), '>');
  image = registers();
  // The LEA at 0x400 is four bytes long (41 F8 20 00), so one traced step ends at 0x404.
  EXPECT_EQ(long_in(image, 64), 0x404u);
  EXPECT_EQ(long_in(image, 32), 0x2000u) << "A0 after LEA";

  // Breakpoints at the loop head and in the subroutine; the first jump runs
  // the instruction it starts on even though it is a breakpoint.
  image[212] = 0; image[213] = 0; image[214] = 0x04; image[215] = 0x08;
  image[216] = 0; image[217] = 0; image[218] = 0x04; image[219] = 0x36;
  image[64] = 0; image[65] = 0; image[66] = 0x04; image[67] = 0x00;
  write_bytes("bmr", SAVE, image);
  command(6);
  // The stops alternate between loop head and subroutine. From the second jump on, each starts on
  // a breakpoint and has to get past it to reach the next.
  const uint32_t expected[] = {0x408, 0x436, 0x408, 0x436};
  for (uint32_t pc : expected) {
    std::string reply = command(5);
    EXPECT_EQ(reply.find('>'), reply.size() - 1);
    EXPECT_EQ(long_in(registers(), 64), pc);
  }
  // The breakpoints are still set, yet go is expected to run through them to the TRAP; a stop at
  // 0x408 would fail the next check.
  std::string reply = command(3, 0x400);
  EXPECT_NE(reply.find("TRAP #15"), std::string::npos) << reply;
  image = registers();
  // 1 + 4 + 9 and so on up to 100 makes 385; its root, about 19.62, times 2.5 is 49.05, hence the
  // 49 in D3.
  EXPECT_EQ(long_in(image, 8), 385u) << "the sum of the squares";
  EXPECT_EQ(long_in(image, 12), 49u) << "sqrt(385) * 2.5, rounded";
  EXPECT_EQ(long_in(image, 64), 0x434u) << "past the TRAP";
}

TEST_F(Host, ExceptionLeftToTheMonitorStopsTheProgram) {
  load(" moveq #0,%d1\n divu.w %d1,%d0\n nop\n", 0x6000);
  std::string reply = command(3, 0x6000);
  EXPECT_NE(reply.find("zero divide"), std::string::npos) << reply;
  // The PC saved for a zero divide is that of the next instruction: moveq at 0x6000, divu.w at
  // 0x6002, nop at 0x6004.
  EXPECT_EQ(long_in(registers(), 64), 0x6004u);
}

TEST_F(Host, DotOrEscStopsARunningProgram) {
  load("loop: addq.l #1,%d0\n bra.s loop\n", 0x6000);
  for (char stop : {'.', '\x1b'}) {
    for (char ch : std::string("mesr 80F8C\r@")) monitor_receive(m, uint8_t(ch));
    std::string block(32, '\0');
    block[3] = 3;
    // The address field is bytes 4 to 7, high byte first, so 0x60 in byte 6 makes 0x6000.
    block[6] = 0x60;
    for (char ch : block) monitor_receive(m, uint8_t(ch));
    for (int i = 0; i < 5; i++) monitor_run(m, 1000);
    EXPECT_TRUE(monitor_running(m));
    EXPECT_FALSE(monitor_waiting(m));
    monitor_receive(m, 'x');   // dropped while running
    monitor_receive(m, uint8_t(stop));
    for (int i = 0; i < 5 && monitor_running(m); i++) monitor_run(m, 1000);
    EXPECT_FALSE(monitor_running(m));
    std::string reply = monitor_take_output(m);
    EXPECT_NE(reply.find("abandoned"), std::string::npos);
    EXPECT_EQ(reply.find('>'), reply.size() - 1);
    std::string image = registers();
    EXPECT_GT(long_in(image, 0), 1000u) << "it ran";
    uint32_t pc = long_in(image, 64);
    // The loop is two instructions of two bytes each, and a stop falls between instructions, so
    // the PC can only be at one of them.
    EXPECT_TRUE(pc == 0x6000 || pc == 0x6002);
  }
}

TEST_F(Host, CommandsForAPerson) {
  struct Case { const char* line; const char* shows; };
  const Case cases[] = {
      {"help\r", "bms ADDR"},
      {"r\r", "PC 00000400  SR 2700"},
      {"d 400\r", "00000400  41 F8 20 00"},
      {"frobnicate\r", "?"},
      {"bms\r", "?"},
      {"bms 12345678G\r", "?"},
  };
  for (const Case& c : cases) {
    std::string reply = send(c.line);
    EXPECT_NE(reply.find(c.shows), std::string::npos) << c.line << reply;
    EXPECT_EQ(reply.find('>'), reply.size() - 1) << c.line;
    // A host skips text up to '@' and takes what follows as page data, so text meant for a person
    // must not contain one.
    EXPECT_EQ(reply.find('@'), std::string::npos) << c.line;
  }
}

}  // namespace

namespace {

// The words the board puts in memory are the assembler's for the sources kept
// beside them.
// A page write or command block whose bytes stop coming is dropped by the
// monitor's own clock: nothing of it is stored, the monitor prompts again and
// takes what follows as commands, not as data.
TEST_F(Host, AStalledTransferStoresNothingAndReturnsToThePrompt) {
  struct Case {
    const char* word;
    uint32_t address;
    size_t sent;   // data bytes before the sender stops
  };
  // The sender stops in the middle of a page, before its first byte, and in the middle of a
  // command block.
  for (const Case& c : {Case{"bmr", 0x3000, 100}, Case{"bmr", 0x3100, 0}, Case{"mesr", BLOCK, 20}}) {
    SCOPED_TRACE(c.word);
    const std::string before = read_page(c.address);
    char line[32];
    std::snprintf(line, sizeof line, "%s %X\r", c.word, c.address);
    send(line);
    EXPECT_EQ(send("@"), "@");
    send(std::string(c.sent, '\x77'));
    EXPECT_FALSE(monitor_waiting(m)) << "in the middle of the transfer";
    // The board's thread looks again when the time left is up.
    while (!monitor_waiting(m)) {
      // While a transfer is open the time left is zero or more, and -1 means there is none. The
      // loop keeps ticking until the monitor gives up by itself, with no further byte sent.
      ASSERT_GE(monitor_transfer_ms_left(m), 0);
      monitor_tick(m);
    }
    EXPECT_EQ(monitor_transfer_ms_left(m), -1);
    const std::string said = monitor_take_output(m);
    EXPECT_EQ(said.back(), '>') << said;
    // What the next session sends is a command again.
    EXPECT_EQ(read_page(c.address), before);
  }
}

TEST(BoardImage, MatchesItsAssemblySources) {
  struct Source { const char* file; uint32_t origin; };
  const Source sources[] = {{"board/demo.s", DEMO_ADDRESS}, {"board/cpu_stubs.s", 0xFFFF8000}};
  Monitor* m = monitor_create();
  for (const Source& s : sources) {
    std::ifstream in(std::string(DBG68_SOURCE_DIR) + "/" + s.file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A source that cannot be opened reads as empty text, and without this check empty code would
    // match an empty image.
    ASSERT_FALSE(text.empty()) << s.file;
    std::vector<uint8_t> code = assemble(text, s.origin);
    std::vector<uint8_t> image(code.size());
    // The image is read from a newly created monitor, before any program or page write could have
    // changed its memory.
    cpu_read(monitor_cpu(m), s.origin, image.data(), uint32_t(image.size()));
    EXPECT_EQ(image, code) << s.file;
  }
  monitor_destroy(m);
}

}  // namespace
