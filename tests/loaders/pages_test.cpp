// Loads gathered into pages: whatever the order and layout of the records,
// target memory ends as writing the records one by one in file order would
// leave it, 256 bytes around every area included; a contiguous image costs
// one write per page it touches and a read only of the pages it covers in
// part; ESC stops a load with what was read before it written; the file-name
// prompt takes the whole line, in the user's encoding, and refuses what is
// no regular file.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "tests/loaders/load_fixture.h"

namespace {

// "ﾛ-ﾄﾞ ﾁｭｳｼ" (load stopped), then the address
const std::string STOPPED = "\xdb-\xc4\xde \xc1\xad\xb3\xbc";
// "中止しました", the link's word for an exchange given up
const std::string GIVEN_UP = "\x92\x86\x8e~\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// "ﾌﾂｳﾉ ﾌｧｲﾙ ﾃﾞﾊ ﾅｲ !!" (not an ordinary file)
const std::string NOT_A_FILE = "\xcc\xc2\xb3\xc9 \xcc\xa7\xb2\xd9 \xc3\xde\xca \xc5\xb2 !!";

enum RecordKind { DATA, BAD_SUM, SEGMENT, BROKEN };
struct Record {
  RecordKind kind;
  uint32_t address;           // S-records: the address field; HEX: the 16-bit field, or the segment value
  std::vector<uint8_t> data;
};

// Bytes that differ from record to record and never make a command line
// (no CR, no blank).
std::vector<uint8_t> bytes(int seed, int count)
{
  std::vector<uint8_t> out;
  for (int i = 0; i < count; ++i) out.push_back(uint8_t(0x40 + (seed * 11 + i * 5) % 0x3F));
  return out;
}
Record data(uint32_t address, int count, int seed) { return {DATA, address, bytes(seed, count)}; }
Record bad_sum(uint32_t address, int count, int seed) { return {BAD_SUM, address, bytes(seed, count)}; }

std::string hex2(unsigned byte)
{
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte & 0xFF);
  return text;
}

// Fields, then the checksum: the S-record rule (ones' complement) or the
// Intel HEX rule (two's complement); one off for BAD_SUM.
std::string with_checksum(const std::vector<uint8_t>& fields, bool intel, bool bad)
{
  std::string text;
  unsigned sum = 0;
  for (uint8_t b : fields) {
    text += hex2(b);
    sum += b;
  }
  unsigned checksum = intel ? 0x100 - (sum & 0xFF) : ~sum;
  if (bad) checksum ^= 1;
  return text + hex2(checksum) + "\n";
}

std::string srecord_file(const std::vector<Record>& records)
{
  std::string text;
  for (const Record& r : records) {
    if (r.kind == BROKEN) {
      text += "S30B00005000GG\n";
      continue;
    }
    std::vector<uint8_t> fields = {uint8_t(r.data.size() + 5), uint8_t(r.address >> 24), uint8_t(r.address >> 16),
                                   uint8_t(r.address >> 8), uint8_t(r.address)};
    fields.insert(fields.end(), r.data.begin(), r.data.end());
    text += "S3" + with_checksum(fields, false, r.kind == BAD_SUM);
  }
  return text + "S70500000000FA\n";
}

std::string intel_hex_file(const std::vector<Record>& records)
{
  std::string text;
  for (const Record& r : records) {
    if (r.kind == BROKEN) {
      text += ":04001000GG\n";
      continue;
    }
    std::vector<uint8_t> fields;
    if (r.kind == SEGMENT) {
      fields = {2, 0, 0, 2, uint8_t(r.address >> 8), uint8_t(r.address)};
    } else {
      fields = {uint8_t(r.data.size()), uint8_t(r.address >> 8), uint8_t(r.address), 0};
      fields.insert(fields.end(), r.data.begin(), r.data.end());
    }
    text += ":" + with_checksum(fields, true, r.kind == BAD_SUM);
  }
  return text + ":00000001FF\n";
}

// Target memory after writing the records one by one, in file order, up to
// the first broken one: S-records at offset + address, Intel HEX end to end
// from offset + the segment base.
std::map<uint32_t, uint8_t> applied(const std::vector<Record>& records, bool intel, uint32_t offset, size_t count)
{
  std::map<uint32_t, uint8_t> memory;
  uint32_t running = offset, segment_base = 0;
  for (size_t k = 0; k < count && k < records.size(); ++k) {
    const Record& r = records[k];
    if (r.kind == BROKEN) break;
    if (r.kind == SEGMENT) {
      segment_base = r.address << 4;
      continue;
    }
    const uint32_t at = intel ? running + segment_base : offset + r.address;
    for (size_t i = 0; i < r.data.size(); ++i) memory[at + uint32_t(i)] = r.data[i];
    running += uint32_t(r.data.size());
  }
  return memory;
}

// The areas the records touch, each widened by 256 bytes on either side and
// merged where they meet.
std::vector<std::pair<uint32_t, uint32_t>> areas_around(const std::map<uint32_t, uint8_t>& memory)
{
  std::vector<std::pair<uint32_t, uint32_t>> areas;   // first, end
  for (const auto& [address, value] : memory) {
    (void)value;
    const uint32_t first = address - 256, end = address + 257;
    if (!areas.empty() && first <= areas.back().second) areas.back().second = std::max(areas.back().second, end);
    else areas.push_back({first, end});
  }
  return areas;
}

struct AwkwardCase {
  const char* name;
  bool intel;
  uint32_t offset;
  std::vector<Record> records;
  std::string message;   // the closing line from column 45
};

const std::string EXPAND_JUMPED = padded("complete", 10) + "expand address " + ADDRESS_JUMP;

const AwkwardCase AwkwardCases[] = {
    {"srec_out_of_order", false, 0,
     {data(0x1280, 16, 1), data(0x1100, 40, 2), data(0x1000, 32, 3), data(0x11F8, 16, 4), data(0x1010, 8, 5)},
     "complete"},
    {"srec_overlapping", false, 0,
     {data(0x2000, 48, 1), data(0x2010, 48, 2), data(0x2008, 4, 3), data(0x2000, 2, 4), data(0x20FC, 8, 5)},
     "complete"},
    {"srec_crossing_pages", false, 0x100,
     {data(0x30C0, 100, 1), data(0x3124, 100, 2), data(0x3188, 100, 3), data(0x31EC, 100, 4), data(0x3250, 250, 5)},
     "complete"},
    {"srec_far_apart", false, 0,
     {data(0x4000, 32, 1), data(0x60000, 32, 2), data(0x4020, 32, 3), data(0x60020, 32, 4), data(0x40F0, 32, 5),
      data(0x600F0, 32, 6)},
     "complete"},
    {"srec_checksum_error", false, 0, {data(0x5000, 32, 1), bad_sum(0x5020, 32, 2), data(0x5040, 32, 3)},
     "check sum fault"},
    {"srec_format_error_part_way", false, 0,
     {data(0x5000, 32, 1), data(0x50F0, 32, 2), {BROKEN, 0, {}}, data(0x5040, 32, 3)}, FORMAT_ERROR},
    {"ihex_segment", true, 0x2000,
     {data(0x0000, 16, 1), data(0x0010, 16, 2), {SEGMENT, 0x1000, {}}, data(0x0020, 16, 3), data(0x0030, 240, 4)},
     EXPAND_JUMPED},
    {"ihex_checksum_error", true, 0x2F0, {data(0x0000, 16, 1), bad_sum(0x0010, 16, 2), data(0x0020, 16, 3)},
     "check sum fault"},
    {"ihex_format_error_part_way", true, 0x2F0, {data(0x0000, 16, 1), data(0x0010, 16, 2), {BROKEN, 0, {}}},
     FORMAT_ERROR},
};

void PrintTo(const AwkwardCase& c, std::ostream* os) { *os << c.name; }

class AwkwardFileTest : public LoadTest, public ::testing::WithParamInterface<AwkwardCase> {};

TEST_P(AwkwardFileTest, EndsAsTheRecordsOneByOne)
{
  const AwkwardCase& c = GetParam();
  write_file("f", c.intel ? intel_hex_file(c.records) : srecord_file(c.records));
  const auto expected = applied(c.records, c.intel, c.offset, c.records.size());
  const auto areas = areas_around(expected);
  for (const auto& [first, end] : areas) plant_range(first, end - first);
  char offset[16];
  std::snprintf(offset, sizeof offset, "%x", unsigned(c.offset));
  start_load(c.intel ? 9 : 8, offset, "f");
  press_quit();
  harness_run();

  EXPECT_EQ(text_at(45, BOTTOM, CLOSING_WIDTH), padded(c.message, CLOSING_WIDTH)) << screen();
  for (const auto& [first, end] : areas) {
    std::vector<int> want;
    for (uint32_t at = first; at < end; ++at) {
      auto found = expected.find(at);
      want.push_back(found == expected.end() ? -1 : found->second);
    }
    expect_memory(first, want);
  }
}

INSTANTIATE_TEST_SUITE_P(Awkward, AwkwardFileTest, ::testing::ValuesIn(AwkwardCases), case_name<AwkwardCase>);

// ---- page exchanges of a contiguous image, counted at the board ----

struct ContiguousCase {
  const char* name;
  uint32_t address;
  uint32_t size;
  int per_record;
  int writes;   // the pages the image touches
  int reads;    // those it covers only in part
};

const ContiguousCase ContiguousCases[] = {
    {"aligned_16", 0x10000, 0x400, 16, 4, 0},
    {"aligned_240", 0x10000, 0x1000, 240, 16, 0},
    {"unaligned_32", 0x10080, 0x300, 32, 4, 2},
};

void PrintTo(const ContiguousCase& c, std::ostream* os) { *os << c.name; }

class ContiguousTest : public LoadTest, public ::testing::WithParamInterface<ContiguousCase> {};

TEST_P(ContiguousTest, WritesEachPageOnceAndReadsOnlyThosePartlyCovered)
{
  const ContiguousCase& c = GetParam();
  std::vector<Record> records;
  for (uint32_t at = 0; at < c.size; at += c.per_record)
    records.push_back(data(c.address + at, int(std::min<uint32_t>(c.per_record, c.size - at)), int(at)));
  write_file("f", srecord_file(records));
  count_exchanges();
  if (HasFatalFailure()) return;
  plant_range(c.address - 256, c.size + 512);
  int reads_seen = -1, writes_seen = -1;
  answer_ready();
  press(Key::Right, 8);
  press(Key::Space);
  type_text("0\r");
  checkpoint(reset_counts);   // when the name is asked for: the load's exchanges from here
  type_text("f\r");
  hold_keys_until([] { return text_at(45, BOTTOM, 8) == "complete"; });
  checkpoint([&] {
    reads_seen = reads();
    writes_seen = writes();
  });
  press_quit();
  harness_run();

  EXPECT_EQ(writes_seen, c.writes) << screen();
  EXPECT_EQ(reads_seen, c.reads);
  std::vector<int> want(256, -1);
  for (const Record& r : records) want.insert(want.end(), r.data.begin(), r.data.end());
  want.insert(want.end(), 256, -1);
  expect_memory(c.address - 256, want);
}

INSTANTIATE_TEST_SUITE_P(Pages, ContiguousTest, ::testing::ValuesIn(ContiguousCases), case_name<ContiguousCase>);

// ---- ESC ----

// ESC once two pages have gone out: the load stops, says so and where, and
// memory holds the records read before the ESC and nothing after them.
TEST_F(LoadTest, EscapeStopsTheLoadWithWhatWasReadWritten)
{
  constexpr uint32_t BASE = 0x20000;
  std::vector<Record> records;
  for (uint32_t at = 0; at < 0x800; at += 16) records.push_back(data(BASE + at, 16, int(at / 16)));
  write_file("f", srecord_file(records));
  count_exchanges();
  if (HasFatalFailure()) return;
  plant_range(BASE - 256, 0x800 + 512);
  answer_ready();
  press(Key::Right, 8);
  press(Key::Space);
  type_text("0\r");
  checkpoint(reset_counts);
  type_text("f\r");
  hold_keys_until([] { return writes() >= 2; });
  press(Key::Escape);
  hold_keys_until([] {
    const std::string shown = text_at(45, BOTTOM, 12);
    return shown.rfind(STOPPED, 0) == 0 || shown == GIVEN_UP;
  });
  press_quit();
  harness_run();

  // Memory holds the first r records and nothing else, for one r past the
  // two pages written and short of the whole file.
  const std::vector<uint8_t> found = target(BASE - 256, 0x800 + 512);
  int records_written = -1;
  for (size_t r = 0; r <= records.size() && records_written < 0; ++r) {
    const auto expected = applied(records, false, 0, r);
    bool same = true;
    for (uint32_t i = 0; i < found.size() && same; ++i) {
      auto at = expected.find(BASE - 256 + i);
      same = found[i] == (at == expected.end() ? background(BASE - 256 + i) : at->second);
    }
    if (same) records_written = int(r);
  }
  ASSERT_GE(records_written, 32) << "memory is no prefix of the file's records";
  ASSERT_LT(records_written, int(records.size()));
  // The closing line says the load stopped, and where, never "complete".
  const std::string closing = text_at(45, BOTTOM, CLOSING_WIDTH);
  EXPECT_EQ(closing.find("complete"), std::string::npos) << screen();
  if (closing.substr(0, STOPPED.size()) == STOPPED) {
    EXPECT_EQ(std::strtoul(closing.c_str() + STOPPED.size(), nullptr, 16), BASE + 16ul * records_written) << closing;
  } else {
    EXPECT_EQ(closing.substr(0, GIVEN_UP.size()), GIVEN_UP) << screen();   // ESC landed in an exchange's wait
  }
}

// ---- the file-name prompt ----

struct RefusedCase {
  const char* name;
  const char* typed;
  const std::string* message;
};
const std::string READ_OPEN_ERROR = "read open err !!";
const RefusedCase RefusedCases[] = {
    {"fifo", "pipe", &NOT_A_FILE},
    {"directory", "dir", &NOT_A_FILE},
    // The whole line is the name: the q after the blank is no key.
    {"missing_with_blank", "nofile q.s19", &READ_OPEN_ERROR},
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedTest : public LoadTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTest, SaysWhyAndGoesOn)
{
  const RefusedCase& c = GetParam();
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  ASSERT_EQ(mkdir("dir", 0700), 0);
  write_file("nofile", "S107100001020304DE\nS9030000FC\n");
  plant_background(0x1000);
  start_load(8, "0", c.typed);
  bool went_on = false;
  checkpoint([&] {
    EXPECT_EQ(text_at(45, BOTTOM, 33), padded(*c.message, 33)) << screen();
    went_on = true;
  });
  press(Key::Space);   // the key the message waits for
  press_quit();
  harness_run();
  EXPECT_TRUE(went_on) << screen();
  expect_memory(0x1000, {B, B, B, B});
}

INSTANTIATE_TEST_SUITE_P(Prompt, RefusedTest, ::testing::ValuesIn(RefusedCases), case_name<RefusedCase>);

struct NameCase {
  const char* name;
  std::string on_disk;   // the name in the user's encoding (UTF-8)
  std::string typed;     // the bytes the console hands over (Shift-JIS)
};
const NameCase NameCases[] = {
    {"blank", "a b.s19", "a b.s19"},
    // "ロード.s19"
    {"utf8", "\xe3\x83\xad\xe3\x83\xbc\xe3\x83\x89.s19", "\x83\x8d\x81\x5b\x83" "h.s19"},
    // Backspace takes back a double-byte character whole.
    {"backspace_over_pair", "a b.s19", "\x83\x8d\x08" "a b.s19"},
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class NameTest : public LoadTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameTest, OpensTheFileNamedByTheWholeLine)
{
  const NameCase& c = GetParam();
  setenv("LC_ALL", "C.UTF-8", 1);
  write_file(c.on_disk.c_str(), "S107100001020304DE\nS9030000FC\n");
  write_file("a", "S107100009090909C4\nS9030000FC\n");   // what the first word alone would name
  plant_background(0x1000);
  start_load(8, "0", c.typed);
  press_quit();
  harness_run();
  unsetenv("LC_ALL");
  EXPECT_EQ(text_at(45, BOTTOM, 8), "complete") << screen();
  expect_memory(0x1000, {1, 2, 3, 4, B});
}

INSTANTIATE_TEST_SUITE_P(Prompt, NameTest, ::testing::ValuesIn(NameCases), case_name<NameCase>);

}  // namespace

namespace {

// Past the longest record line, where a wide screen has room, the page being
// written shows while the load runs; the field is cleared at the end.
TEST_F(LoadTest, WideScreenShowsThePageBeingWritten)
{
  harness_stop();
  harness_start(100, 25);
  std::vector<Record> records;
  for (uint32_t at = 0; at < 0x400; at += 32) records.push_back(data(0x30000 + at, 32, int(at)));
  write_file("f", srecord_file(records));
  start_load(8, "0", "f");
  std::string progress;
  hold_keys_until([&] {
    progress = text_at(80, BOTTOM, 10);
    return progress[0] == 'w';
  });
  press_quit();
  harness_run();
  // "w", then the page: one of the image's
  EXPECT_EQ(progress.substr(0, 2), "w ") << progress;
  const unsigned long page = std::strtoul(progress.c_str() + 2, nullptr, 16);
  EXPECT_TRUE(page >= 0x30000 && page < 0x30400 && page % 256 == 0) << progress;
  EXPECT_EQ(text_at(45, BOTTOM, 8), "complete") << screen();
  EXPECT_EQ(text_at(80, BOTTOM, 10), std::string(10, ' ')) << screen();
}

}  // namespace

namespace {

// A file whose read fails (this process's own memory file, unreadable at
// its start) is reported as a read error, not taken as its end.
TEST_F(LoadTest, AFailedReadIsReported)
{
  plant_background(0x1000);
  start_load(8, "0", "/proc/self/mem");
  press_quit();
  harness_run();
  // "ﾖﾐｺﾐ ｴﾗ-" (read error)
  EXPECT_EQ(text_at(45, BOTTOM, 34), padded("\xd6\xd0\xba\xd0 \xb4\xd7-", 34)) << screen();
  expect_memory(0x1000, {B, B, B, B});
}

}  // namespace
