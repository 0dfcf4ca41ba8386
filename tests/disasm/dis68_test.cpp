// dis68 as a user runs it: arguments, files, standard input, exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "disasm_helpers.h"

namespace {

const std::string Dis68 = std::string(DBG68_BINARY_DIR) + "/dis68";

struct Result {
    int status;
    std::string out, err;
};

std::string slurp(const std::string& name)
{
    std::ifstream f(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

Result run_dis68(const std::string& args, const std::string& input = "")
{
    char dir[] = "/tmp/dis68-test-XXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    std::string d = dir;
    std::ofstream(d + "/in", std::ios::binary) << input;
    std::string cmd = "'" + Dis68 + "' " + args + " < " + d + "/in > " + d + "/out 2> " + d + "/err";
    int raw = std::system(cmd.c_str());
    Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(d + "/out"), slurp(d + "/err")};
    std::system(("rm -rf " + d).c_str());
    return r;
}

class Dis68Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(access(Dis68.c_str(), X_OK), 0) << Dis68 << " is not built";
    }
};

TEST_F(Dis68Test, HexWords)
{
    Result r = run_dis68("-a 1000 -x 4E75");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "     1000: 4E75                RTS\n");
    r = run_dis68("-x ffff 303c 12");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "        0: FFFF\n        2: 303C 0012           MOVE.W #$12,D0\n");
}

TEST_F(Dis68Test, StandardInputAndTruncatedEnd)
{
    // The last instruction lacks its data: bytes past the end read as zero,
    // and the listing stops there.
    Result r = run_dis68("-a 10 -", std::string("\x4E\x71\x2F\x3C\x12\x34", 6));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "       10: 4E71                NOP\n"
                     "       12: 2F3C 1234 0000      MOVE.L #$12340000,-(A7)\n");
    EXPECT_EQ(r.err, "");
    r = run_dis68("-", "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

// A last byte without its pair is named on standard error, never shown as
// half of a padded word; the whole words before it are listed.
TEST_F(Dis68Test, OddLastByteIsSaid)
{
    char name[] = "/tmp/dis68-odd-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "\x4E\x71\x4E\x75\x12", 5), 5);
    close(fd);
    for (const std::string& args : {std::string("-a 10 -"), std::string("-a 10 ") + name}) {
        Result r = run_dis68(args, std::string("\x4E\x71\x4E\x75\x12", 5));
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.out, "       10: 4E71                NOP\n"
                         "       12: 4E75                RTS\n") << args;
        EXPECT_NE(r.err.find("odd byte, 12 at 14"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(args == "-a 10 -" ? "standard input" : name), std::string::npos) << r.err;
    }
    unlink(name);
}

// A file is read in place; one cut short by another program while dis68
// reads it is said, not a crash. The listing waits in a pipe that is not
// read, so dis68 is still far from the end when the file is cut.
TEST_F(Dis68Test, FileCutShortWhileReadIsSaid)
{
    char name[] = "/tmp/dis68-cut-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string traps(size_t(4) << 20, '\x4E');   // 4E4E, TRAP #14, two million times
    ASSERT_EQ(write(fd, traps.data(), traps.size()), ssize_t(traps.size()));
    close(fd);
    const std::string err = std::string(name) + ".err";
    FILE* p = popen(("'" + Dis68 + "' " + name + " 2> " + err).c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[128];
    ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);   // it has the file
    ASSERT_EQ(truncate(name, 100), 0);
    while (std::fread(line, 1, sizeof line, p) > 0) {
    }
    const int raw = pclose(p);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
    EXPECT_EQ(slurp(err), "dis68: " + std::string(name) + ": cut short while being read\n");
    unlink(name);
    unlink(err.c_str());
}

// --help and --version answer on standard output with status 0.
TEST_F(Dis68Test, HelpAndVersion)
{
    Result r = run_dis68("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("usage: dis68", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("-x HEXWORD"), std::string::npos);
    r = run_dis68("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("dis68 (dbg68) ", 0), 0u) << r.out;
}

// A file longer than the code window gives the same text as decoding every
// instruction from a window that starts at it.
TEST_F(Dis68Test, LongFileMatchesInstructionByInstruction)
{
    std::vector<uint8_t> bytes(6000);
    uint32_t x = 12345;
    for (auto& b : bytes) {
        x = x * 1103515245 + 12345;
        b = uint8_t(x >> 16);
    }
    char name[] = "/tmp/dis68-long-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    Result r = run_dis68(std::string("-a FFFFF000 ") + name);
    unlink(name);
    EXPECT_EQ(r.status, 0);
    std::string want;
    for (size_t off = 0; off < bytes.size();) {
        std::memset(CodeWindow, 0, sizeof CodeWindow);
        std::memcpy(CodeWindow, bytes.data() + off, std::min<size_t>(CODE_WINDOW_SIZE, bytes.size() - off));
        code_offset = 0;
        uint32_t address = 0xFFFFF000u + uint32_t(off), next;
        std::string text = disassemble_text(address, &next);
        if (!text.empty() && text.back() == '\r')
            text.back() = '\n';
        want += text;
        off += next - address;
    }
    EXPECT_EQ(r.out, want);
}

// The usage, after a line that names the word at fault where there is one.
TEST_F(Dis68Test, WrongArgumentsGiveUsage)
{
    const struct {
        const char* args;
        const char* named;
    } cases[] = {
        {"", "no file"},
        {"-a", "-a needs"},
        {"-a 1000", "no file"},
        {"-a XYZ 1", "'XYZ'"},
        {"-a 123456789 -x 4E75", "'123456789'"},
        {"-x", "-x needs"},
        {"-x 12345", "'12345'"},
        {"-x 4E71 4G75 4E75", "'4G75'"},
        {"-x zz", "not a hexadecimal word of 1 to 4 digits: 'zz'"},
        {"a b", "'b'"},
        {"-q", "unknown option: '-q'"},
        {"--help x", "'--help'"},
    };
    for (const auto& c : cases) {
        Result r = run_dis68(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find("usage: dis68"), std::string::npos) << c.args;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

TEST_F(Dis68Test, UnreadableFile)
{
    Result r = run_dis68("/nonexistent/code.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("/nonexistent/code.bin"), std::string::npos);
    EXPECT_NE(r.err.find("No such file"), std::string::npos);
    r = run_dis68("/tmp");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("/tmp"), std::string::npos);
}

}  // namespace
