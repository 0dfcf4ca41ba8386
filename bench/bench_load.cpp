// How long a program load takes over a line paced like the real one
// (DBG68_BOARD_BPS, 9600 unless set): a program of 16 KiB (or the KiB given
// as the first argument) in S-records of 16 and of 32 data bytes (or the
// size given as the second argument), against
// the line time of the bytes that must cross the line.
//
// Each record costs one page read (to keep the target bytes around the
// record) and one page write; the page write sends its 256 bytes with a
// 2 ms pause after each.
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
    const int count = per_record + 4;   // 3 address bytes, the data, the checksum
    unsigned sum = count + (address >> 16 & 0xFF) + (address >> 8 & 0xFF) + (address & 0xFF);
    std::fprintf(f, "S2%02X%06X", count, unsigned(address));
    for (int k = 0; k < per_record; ++k) {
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

}  // namespace

int main(int argc, char** argv)
{
  const uint32_t size = (argc > 1 ? uint32_t(std::atoi(argv[1])) : 16) * 1024;
  if (!std::getenv("DBG68_BOARD_BPS")) setenv("DBG68_BOARD_BPS", "9600", 1);
  const double bps = std::atof(std::getenv("DBG68_BOARD_BPS"));
  unsetenv("DBG68_COM2");

  if (!line_open("DBG68_COM2")) return 1;
  pcat_machine_start();
  scripted_console_start(80, 25);
  // No gate: the file name is the first thing each load reads from the keyboard.
  script_idle_limit(~0u);   // a load polls the keyboard for ESC throughout
  serial_open();

  std::printf("load of %u bytes at %.0f bps, one page read and one page write per record\n", unsigned(size), bps);
  std::printf("%8s %8s %10s %12s %12s %10s  %s\n", "record", "records", "load s", "data line s", "pages line s", "load/data",
              "closing message");
  const int sizes[] = {16, 32};
  for (int per_record : sizes) {
    if (argc > 2 && per_record != std::atoi(argv[2])) continue;
    const std::string name = "bench" + std::to_string(per_record) + ".s28";
    write_srecords(name.c_str(), size, per_record);
    script_text((name + "\r").c_str());
    const uint32_t records = (size + per_record - 1) / per_record;

    const auto start = std::chrono::steady_clock::now();
    load_srecords(0);
    const double took = seconds_since(start);
    std::remove(name.c_str());

    // 10 bits a byte: the record data alone, and the two pages per record.
    const double data_line = size * 10.0 / bps;
    const double pages_line = records * 512 * 10.0 / bps;
    std::printf("%8d %8u %10.1f %12.1f %12.1f %10.1f  %s\n", per_record, unsigned(records), took, data_line, pages_line,
                took / data_line, screen_text(45, 25, 34).c_str());
    std::fflush(stdout);
  }

  serial_close();
  pcat_machine_stop();
  line_close();
  return 0;
}
