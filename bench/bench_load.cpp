// How long a program load takes over a line paced like the real one
// (DBG68_BOARD_BPS, 9600 unless set): a contiguous image of 4 KiB in
// 32-byte S-records for a quick figure, then of 16 KiB in records of 16, 32
// and 240 data bytes (or only the KiB and record size given as arguments).
//
// Each load is set beside the protocol's floor for the pages it covers (a
// page write is 256 bytes at 10 bits a byte, each followed by the 2 ms
// pause) and beside the line time of the data alone.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console/console.h"
#include "platform/console/scripted_console.h"
#include "platform/dos/dos.h"
#include "platform/line/line.h"
#include "platform/pcat/pcat_machine.h"
#include "src/drivers/link_driver.h"
#include "src/link/protocol.h"
#include "src/loaders/loaders.h"

namespace {

constexpr uint32_t LOAD_ADDRESS = 0x10000;

// An S-record file of `size` bytes in records of `per_record` data bytes.
void write_srecords(const char* name, uint32_t size, int per_record)
{
  std::FILE* f = std::fopen(name, "w");
  for (uint32_t at = 0; at < size; at += per_record) {
    const uint32_t address = LOAD_ADDRESS + at;
    const int n = int(size - at < uint32_t(per_record) ? size - at : per_record);
    const int count = n + 4;   // 3 address bytes, the data, the checksum
    unsigned sum = count + (address >> 16 & 0xFF) + (address >> 8 & 0xFF) + (address & 0xFF);
    std::fprintf(f, "S2%02X%06X", count, unsigned(address));
    for (int k = 0; k < n; ++k) {
      const unsigned byte = (at + k) * 13 & 0xFF;
      sum += byte;
      std::fprintf(f, "%02X", byte);
    }
    std::fprintf(f, "%02X\n", ~sum & 0xFF);
  }
  std::fprintf(f, "S804%06X%02X\n", unsigned(LOAD_ADDRESS),
               ~(4 + (LOAD_ADDRESS >> 16 & 0xFF) + (LOAD_ADDRESS >> 8 & 0xFF) + (LOAD_ADDRESS & 0xFF)) & 0xFF);
  std::fclose(f);
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Run {
  uint32_t kib;
  int per_record;
};
constexpr Run DefaultRuns[] = {{4, 32}, {16, 16}, {16, 32}, {16, 240}};

void run_load(uint32_t size, int per_record, double bps)
{
  const std::string name = "bench" + std::to_string(per_record) + ".s28";
  write_srecords(name.c_str(), size, per_record);
  script_text((name + "\r").c_str());
  const uint32_t records = (size + per_record - 1) / per_record;
  const uint32_t pages = (size + 255) / 256;   // the image starts on a page

  const auto start = std::chrono::steady_clock::now();
  load_srecords(0);
  const double took = seconds_since(start);
  std::remove(name.c_str());

  const double floor = pages * 256 * (10.0 / bps + 0.002);
  const double data_line = size * 10.0 / bps;
  std::printf("%6u %7d %8u %6u %9.1f %8.1f %8.1f %10.2f  %s\n", unsigned(size), per_record, unsigned(records),
              unsigned(pages), took, floor, data_line, took / floor, screen_text(45, 25, 34).c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
  if (!std::getenv("DBG68_BOARD_BPS")) setenv("DBG68_BOARD_BPS", "9600", 1);
  const double bps = std::atof(std::getenv("DBG68_BOARD_BPS"));
  unsetenv("DBG68_COM2");

  if (!line_open("DBG68_COM2")) return 1;
  pcat_machine_start();
  scripted_console_start(80, 25);
  // No gate: the file name is the first thing each load reads from the keyboard.
  script_idle_limit(~0u);   // a load polls the keyboard for ESC throughout
  serial_open();

  std::printf("contiguous S-record image at %.0f bps; floor: each page covered written once, paced\n", bps);
  std::printf("%6s %7s %8s %6s %9s %8s %8s %10s  %s\n", "bytes", "record", "records", "pages", "load s", "floor s",
              "data s", "load/floor", "closing message");
  if (argc > 1) {
    run_load(uint32_t(std::atoi(argv[1])) * 1024, argc > 2 ? std::atoi(argv[2]) : 32, bps);
  } else {
    for (const Run& r : DefaultRuns) run_load(r.kib * 1024, r.per_record, bps);
  }

  serial_close();
  pcat_machine_stop();
  line_close();
  return 0;
}
