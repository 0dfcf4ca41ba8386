// The simulated target board as a whole: the processor with its memory set
// up as at power-on (vectors, ROM, the demonstration program) and the
// resident monitor speaking over a byte stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "board/cpu.h"

constexpr uint32_t DEMO_ADDRESS = 0x400;
constexpr uint32_t BOARD_REGISTER_SAVE_AREA = 0x8005C;
constexpr uint32_t BOARD_COMMAND_BLOCK = 0x80F8C;
constexpr uint32_t INITIAL_ISP = 0x80000;   // just below the monitor's work memory
constexpr uint32_t INITIAL_MSP = 0x7C000;
constexpr uint32_t INITIAL_USP = 0x78000;

// Puts vectors, ROM contents, the demonstration program and the power-on
// register context in place.
void board_power_on(Cpu* cpu);

struct Monitor;

Monitor* monitor_create();   // a board at power-on; the banner and prompt are waiting as output
void monitor_destroy(Monitor* monitor);
Cpu* monitor_cpu(Monitor* monitor);

// A page or command-block transfer is dropped, nothing of it stored, when its
// bytes stop coming for this long; the monitor then prompts again.
constexpr long MONITOR_TRANSFER_TIMEOUT_MS = 250;

// One byte from the serial line. While a program runs only '.' and ESC count.
void monitor_receive(Monitor* monitor, uint8_t byte);
// While a program runs: runs it for about `slice_blocks` blocks.
void monitor_run(Monitor* monitor, uint64_t slice_blocks);
// The slice between looks at the line: about a millisecond, timed (see cpu_run).
constexpr uint64_t MONITOR_RUN_SLICE_BLOCKS = 250000;
bool monitor_running(Monitor* monitor);
// At its prompt or in the middle of a command line, with nothing running.
bool monitor_waiting(Monitor* monitor);
// Milliseconds until a transfer in progress is dropped, or -1 when none is.
long monitor_transfer_ms_left(Monitor* monitor);
// Drops a transfer whose bytes have stopped coming; call when that time is up.
void monitor_tick(Monitor* monitor);
// Bytes for the serial line since the last call.
std::string monitor_take_output(Monitor* monitor);
// Raised from another thread when '.' or ESC arrives, to stop a run sooner.
std::atomic<bool>* monitor_abandon_flag(Monitor* monitor);
