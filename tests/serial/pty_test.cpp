// The driver over a real pseudo-terminal: the host-device backend opens the
// slave side by its path, the test plays the far end on the master side.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "child_process.h"
#include "serial_peer.h"
#include "src/drivers/pcat/pcat_serial.h"

namespace {

constexpr const char* VARIABLE = "DBG68_COM2";

void pause_briefly() {
  timespec t{0, 200000};
  nanosleep(&t, nullptr);
}

class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    slave = ptsname(master);
    setenv(VARIABLE, slave.c_str(), 1);
  }
  void TearDown() override {
    line_close();
    if (master >= 0) close(master);
  }

  void open_driver() {
    ASSERT_TRUE(line_open(VARIABLE));
    pcat_machine_start();
    serial_open();
  }

  // What the far end reads, at most limit bytes, with the host's service
  // points running meanwhile; gives up after a bounded number of tries.
  std::vector<uint8_t> far_end_reads(size_t count) {
    std::vector<uint8_t> got;
    for (int tries = 0; tries < 20000 && got.size() < count; ++tries) {
      service_point();
      uint8_t buffer[256];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) got.insert(got.end(), buffer, buffer + n);
      else pause_briefly();
    }
    return got;
  }

  int master = -1;
  std::string slave;
};

std::vector<uint8_t> every_byte_value() {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<uint8_t>(i));
  return bytes;
}

TEST_F(PseudoTerminal, EveryByteValueCrossesBothWaysUnchanged) {
  open_driver();
  const std::vector<uint8_t> bytes = every_byte_value();   // CR, XON/XOFF, ^C and ^Z among them

  for (uint8_t b : bytes) serial_send_wait(b);
  EXPECT_EQ(far_end_reads(bytes.size()), bytes);

  ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  for (int tries = 0; tries < 20000 && rx_count < bytes.size(); ++tries) {
    service_point();
    if (line_idle()) pause_briefly();
  }
  std::vector<uint8_t> got;
  while (rx_count) {
    uint8_t b;
    serial_receive(&b);
    got.push_back(b);
  }
  EXPECT_EQ(got, bytes);
}

TEST_F(PseudoTerminal, LineIsRaw9600EightNoneOneWithoutFlowControlAndRestoredAtClose) {
  termios before;
  ASSERT_EQ(tcgetattr(master, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON) << "a fresh terminal is cooked";
  open_driver();

  termios t;
  ASSERT_EQ(tcgetattr(master, &t), 0);   // the master reports the slave's settings
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_EQ(cfgetispeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);

  line_close();
  termios after;
  ASSERT_EQ(tcgetattr(master, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST_F(PseudoTerminal, AVanishedDeviceLeavesTheDriverWorkingQuietly) {
  // Named through a link of its own that goes with it, as a by-id name does:
  // the freed /dev/pts number may at once be another program's terminal,
  // which the line's reopening by name must not take.
  char directory[] = "/tmp/dbg68-pty-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::string name = std::string(directory) + "/ttyADAPTER";
  ASSERT_EQ(symlink(slave.c_str(), name.c_str()), 0);
  setenv(VARIABLE, name.c_str(), 1);
  open_driver();
  ASSERT_GE(line_wait_fd(), 0);
  unlink(name.c_str());
  rmdir(directory);
  close(master);   // the adapter is pulled out
  master = -1;

  for (int i = 0; i < 300; ++i) serial_send_wait(static_cast<uint8_t>(i));   // returns: writes just fail
  // The kernel hangs the slave up in the background, later under load.
  EXPECT_TRUE(service_until([] { return line_wait_fd() == -1; })) << "nothing left to sleep on";
  EXPECT_EQ(rx_count, 0);
  EXPECT_TRUE(line_idle());
  serial_flush();
  serial_close();
}

// ---- what the user sees when the device will not do ----

// The program as built; DBG68_TEST_BINARY_DIR names another directory that
// holds it (a CTest case puts it where only root can enter).
std::string program_path() {
  const char* dir = std::getenv("DBG68_TEST_BINARY_DIR");
  return std::string(dir && *dir ? dir : DBG68_BINARY_DIR) + "/dbg68at";
}

void expect_message(const ChildResult& r, std::initializer_list<std::string> parts) {
  EXPECT_EQ(r.status, 1);
  for (const std::string& part : parts) EXPECT_NE(r.error_text.find(part), std::string::npos) << "missing '" << part << "' in: " << r.error_text;
  EXPECT_EQ(r.error_text.find("nullptr"), std::string::npos);
}

bool become_nobody() {
  const passwd* nobody = getpwnam("nobody");
  return nobody && setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0;
}

// The tree may lie where only its owner can enter (a clone under /root, or in
// a mode-0700 directory), so nobody runs a copy of the program in a directory
// of its own under /tmp; the copy goes when the tests end.
class NobodysCopy {
 public:
  const std::string& path() {
    if (!made) make();
    return file;
  }
  ~NobodysCopy() {
    if (file.empty()) return;
    unlink(file.c_str());
    rmdir(directory.c_str());
  }

 private:
  void make() {
    made = true;
    char name[] = "/tmp/dbg68-nobody-XXXXXX";
    if (!mkdtemp(name)) return;
    directory = name;
    const std::string copy = directory + "/dbg68at";
    std::ifstream in(program_path(), std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
    out.close();
    if (in && out && chmod(copy.c_str(), 0755) == 0 && chmod(name, 0755) == 0) {
      file = copy;
    } else {
      unlink(copy.c_str());
      rmdir(name);
    }
  }
  bool made = false;
  std::string directory, file;
};
NobodysCopy nobodys_copy;

// The refusal, from line_open itself and from the program when it is built.
void expect_refused(const std::string& device, bool as_nobody, std::initializer_list<std::string> parts) {
  const std::string program = as_nobody ? nobodys_copy.path() : program_path();
  auto attempt = [&](bool whole_program) {
    return run_child([&]() -> int {
      setenv(VARIABLE, device.c_str(), 1);
      if (as_nobody && !become_nobody()) return 99;
      if (whole_program) {
        execl(program.c_str(), "dbg68at", static_cast<char*>(nullptr));
        return 127;
      }
      return line_open(VARIABLE) ? 0 : 1;
    });
  };
  SCOPED_TRACE(device);
  expect_message(attempt(false), parts);
  if (access(program_path().c_str(), X_OK) != 0) return;
  if (program.empty()) {
    std::printf("note: no copy of dbg68at in /tmp for nobody to run; its half of the test is left out\n");
    return;
  }
  SCOPED_TRACE("dbg68at");
  expect_message(attempt(true), parts);
}

TEST_F(PseudoTerminal, MissingDevice) {
  expect_refused("/dev/dbg68-no-such-port", false, {"/dev/dbg68-no-such-port", VARIABLE, "no such device"});
}

TEST_F(PseudoTerminal, NotATerminal) {
  expect_refused("/dev/null", false, {"/dev/null", "not a terminal device"});
  const std::string file = std::string(DBG68_SOURCE_DIR) + "/CMakeLists.txt";
  expect_refused(file, false, {file, "not a terminal device"});
}

TEST_F(PseudoTerminal, NoPermissionNamesTheOwningGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the device to a group and drop privileges";
  const group* dialout = getgrnam("dialout");
  ASSERT_NE(dialout, nullptr);
  ASSERT_EQ(chown(slave.c_str(), 0, dialout->gr_gid), 0);
  ASSERT_EQ(chmod(slave.c_str(), 0660), 0);
  expect_refused(slave, true, {slave, "permission denied", "group 'dialout'", "must be a member"});
}

// A device only its owner may open (mode 0600, root's): joining a group would
// not help, so the message says what would.
TEST_F(PseudoTerminal, NoPermissionOnADeviceOnlyItsOwnerMayOpen) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the device to root and drop privileges";
  ASSERT_EQ(chown(slave.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(slave.c_str(), 0600), 0);
  expect_refused(slave, true, {slave, "permission denied", "allows only its owner (root)", "udev rule", "dialout"});
}

// Another program holding the port: a second copy of this one (it locks the
// device), or a terminal program that only asks the kernel for exclusive use.
enum Holder { ANOTHER_COPY, EXCLUSIVE_ONLY };

[[noreturn]] void hold_device(Holder holder, const std::string& device, int ready_fd, int release_fd) {
  bool held = false;
  if (holder == ANOTHER_COPY) {
    held = line_open(VARIABLE);
  } else {
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    held = fd >= 0 && ioctl(fd, TIOCEXCL) == 0;
  }
  char c = held ? 'y' : 'n';
  (void)!write(ready_fd, &c, 1);
  (void)!read(release_fd, &c, 1);   // until the test lets go
  _exit(0);
}

TEST_F(PseudoTerminal, DeviceInUseByAnotherProgram) {
  for (Holder holder : {ANOTHER_COPY, EXCLUSIVE_ONLY}) {
    SCOPED_TRACE(holder == ANOTHER_COPY ? "another copy" : "exclusive use only");
    bool as_nobody = holder == EXCLUSIVE_ONLY;   // root may open past exclusive use
    if (as_nobody && geteuid() != 0) continue;
    ASSERT_EQ(chmod(slave.c_str(), 0666), 0);
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      close(release[1]);
      hold_device(holder, slave, ready[1], release[0]);
    }
    close(ready[1]);
    close(release[0]);
    char c = 0;
    EXPECT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    expect_refused(slave, as_nobody, {slave, "in use by another program"});
    close(release[1]);
    int status;
    waitpid(pid, &status, 0);
    close(ready[0]);
  }
}

}  // namespace
