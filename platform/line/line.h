// What stands at the far end of the serial cable: a host serial device, or
// the built-in simulated board. A non-blocking byte stream that the emulated
// UART polls at service points.
#pragma once

#include <cstdint>

// Opens the host serial device named by the environment variable (raw, 9600
// bps, 8N1, no flow control, exclusive), or, when it is unset or empty, starts
// the built-in board (paced by DBG68_BOARD_BPS when that is set). On failure
// prints one clear message to standard error and returns false.
bool line_open(const char* device_variable);
void line_close();

bool line_get(uint8_t* byte);   // takes one byte from the far end when one is waiting
void line_put(uint8_t byte);    // sends one byte towards the far end; never blocks
int line_wait_fd();             // a descriptor readable when bytes may be waiting, or -1
// -1 when line_wait_fd tells when to look at the line again; else the
// milliseconds until the line wants a look without its descriptor saying so:
// a byte on its way over a paced line becomes ready, a device that is gone
// is looked for again, output the device could not take yet is offered again.
int line_look_again_ms();
unsigned long line_bytes_taken();   // bytes line_get has taken so far
bool line_idle();
// The built-in board only (false and 0 at a host device or a test peer): it
// runs a target program with nothing in flight either way; and how many runs
// have ended, their report sent. Tests wait on these for keys meant for a
// running target or for the report of a finished run.
bool line_far_end_running();
// With the line closed: the built-in board goes, so that the next line_open
// powers a new one on. Tests that follow one another in one process start
// each from the board at power-on.
void line_power_off_board();
unsigned long line_far_end_runs_ended();
// The cable's signals: false while the host device is gone (unplugged, or the
// program serving a pseudo-terminal ended); it is opened again when it comes back.
bool line_present();
// Whether the far end needs the host's pause after each data byte: a real
// line does; the unpaced built-in board takes bytes as fast as they come.
bool line_paced();

// A far end supplied by a test: a scripted monitor peer.
struct LinePeer {
  bool (*get)(uint8_t* byte);   // a byte from the peer, when it has one
  void (*put)(uint8_t byte);    // a byte to the peer
  bool (*idle)();
};
void line_open_peer(const LinePeer* peer);
// A test's peer pulled out (false) and plugged back (true).
void line_peer_present(bool present);
