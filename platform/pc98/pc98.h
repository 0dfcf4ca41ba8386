// The emulated NEC PC-9801: the built-in RS-232C port (8251 USART at 0x30 and
// 0x32, clocked by counter 2 of the 8253 at 0x75/0x77, interrupt enables in
// port C of the system 8255 at 0x35/0x37, IRQ4 on the master 8259 at 0x00 and
// 0x02), the I/O wait port 0x5F, the BIOS work byte 0000:0501, and the
// machine's keyboard and text attributes as console hooks. The MS-DOS
// console services of INT DCh are in platform/pc98/int_dc.h.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/console/console.h"

// Maps the devices on the I/O bus, puts them in their power-on state and
// installs the service hook that moves bytes between the USART and the line
// and delivers IRQ4. The line is opened separately (platform/line/line.h).
// Starting again resets the devices, the MS-DOS key assignments and the
// function-key line.
void pc98_machine_start();
void pc98_machine_stop();

// ---- BIOS work byte 0000:0501: bit 7 selects the timer clock family ----
constexpr unsigned BIOS_WORK_SEGMENT = 0x0000;
constexpr unsigned BIOS_MACHINE_BYTE = 0x0501;
constexpr uint8_t CLOCK_FAMILY_8MHZ = 0x80;   // 1.9968 MHz; clear: 2.4576 MHz
// The machine starts as a 10 MHz-family model (bit 7 clear); tests poke the
// byte to make it an 8 MHz-family one.
bool pc98_clock_is_8mhz_family();
unsigned long pc98_timer_clock_hz();

// ---- what the devices hold, for tests ----
uint16_t pc98_timer_divisor();      // counter 2's count (0 stands for 65536)
uint8_t pc98_timer_control();       // the last control word that selected counter 2
uint8_t pc98_usart_mode();          // the last mode byte
uint8_t pc98_usart_command();       // the last command byte
bool pc98_usart_takes_mode();       // after a reset, the next write is a mode byte
uint8_t pc98_usart_status();        // what a read of port 0x32 would give, without reading it
unsigned pc98_line_bps();           // what the timer and mode make of the line speed (0: not asynchronous)
bool pc98_line_matches();           // 9600 bps, 8 data bits, no parity: bytes cross intact
uint8_t pc98_port_c();              // 8255 port C
uint8_t pc98_pic_mask();            // 8259 interrupt mask register
uint8_t pc98_pic_in_service();      // 8259 in-service register
unsigned long pc98_irq4_deliveries();   // interrupts delivered on IRQ4 since start
unsigned long pc98_io_waits();          // writes to port 0x5F since start

// The next byte the USART receives carries these 8251 status bits (0x08
// parity, 0x10 overrun, 0x20 framing error, 0x40 break); it is taken before
// anything waiting on the line.
void pc98_usart_inject(uint8_t byte, uint8_t error_bits);

// Every access to the machine's ports, in order, while tracing is on.
struct PortAccess {
  unsigned port;
  uint8_t value;
  bool write;
  bool operator==(const PortAccess&) const = default;
};
void pc98_trace(bool on);                 // on: starts a fresh log
const std::vector<PortAccess>& pc98_trace_log();

// ---- console hooks ----
// Attribute: colour number in bits 0-2 (0 black, 1 blue, 2 green, 3 cyan,
// 4 red, 5 magenta, 6 yellow, 7 white), 0x100 blink, 0x200 reverse video,
// 0x400 underline, 0x800 vertical rule. The background is black.
CellStyle pc98_attribute_style(unsigned attribute);
// The keyboard under MS-DOS: cursor keys 0x0B, 0x0A, 0x08, 0x0C; function
// keys, ROLL UP, ROLL DOWN, INS, DEL, HOME/CLR, HELP and VF1-VF5 give what
// INT DCh function 0x0D last assigned to them (the MS-DOS defaults at start).
// Terminal keys: F1-F10 -> f.1-f.10, F11/F12 -> VF1/VF2, Page Up -> ROLL UP,
// Page Down -> ROLL DOWN, Insert -> INS, Delete -> DEL, Home -> HOME/CLR,
// End -> HELP.
int pc98_translate_key(const KeyEvent& event, uint8_t* codes);
