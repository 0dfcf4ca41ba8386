// Stand-in for the MS-DOS services and the PC's interrupt machinery that the
// system calls: interrupt vectors, the interrupt flag, I/O ports, low memory
// (the BIOS work areas), text files, a millisecond wait and program exit.
//
// Interrupts are delivered deterministically on this one thread, at service
// points: every port access, every console call, delay() and enable(). A
// device model asks for delivery through raise_interrupt(); the handler runs
// with the interrupt flag clear, as it would after the CPU's acknowledge.
#pragma once

#include <cstdint>

// ---- interrupt vectors and the interrupt flag ----
using InterruptHandler = void (*)();

InterruptHandler get_vector(int number);          // INT 21h function 35h
void set_vector(int number, InterruptHandler handler);  // INT 21h function 25h
void disable();                                   // CLI
void enable();                                    // STI (a service point)
bool interrupts_enabled();
// PUSHF/CLI and the matching POPF: a critical section that leaves the flag
// as it found it.
bool hold_interrupts();
void release_interrupts(bool was_enabled);

// Runs the handler at the vector now, with the flag clear, and restores the
// flag afterwards (IRET). Called by interrupt-controller models from their
// service hook; refused (returns false) while the flag is clear.
bool raise_interrupt(int vector);
// How many interrupts have been delivered: a wait that saw none since its
// last look knows the machine has nothing more to do on its own.
unsigned long interrupts_delivered();

// ---- service points ----
// The machine model registers what advances its devices (the UART polls the
// line, the interrupt controller delivers). Nested service points inside a
// handler or a hook are skipped.
using ServiceHook = void (*)();
void set_service_hook(ServiceHook hook);
void service_point();

// ---- I/O ports ----
using PortRead = uint8_t (*)(void* device, unsigned port);
using PortWrite = void (*)(void* device, unsigned port, uint8_t value);
void io_map(unsigned first_port, unsigned last_port, void* device, PortRead read, PortWrite write);
void io_unmap_all();
uint8_t inp(unsigned port);                       // unmapped ports read 0xFF
void outp(unsigned port, uint8_t value);
uint16_t inpw(unsigned port);                     // low byte from port, high byte from port+1
void outpw(unsigned port, uint16_t value);

// ---- low memory: the first 64 KiB of the real-mode address space ----
uint8_t peek_byte(unsigned segment, unsigned offset);
uint16_t peek_word(unsigned segment, unsigned offset);
void poke_byte(unsigned segment, unsigned offset, uint8_t value);
void poke_word(unsigned segment, unsigned offset, uint16_t value);

// ---- a wait of n milliseconds (service points keep running meanwhile) ----
void delay(unsigned milliseconds);
// Tests turn the real wait off and count the calls instead.
void set_real_delay(bool real);
unsigned long delay_calls();
// The time of day in milliseconds, as the PC's timer tick gives it (INT 1Ah),
// for waits that must say when the far end has been silent too long. It
// always runs, also in tests.
uint32_t clock_ms();

// ---- files ----
// Text files are read a character at a time, as DOS text mode reads them:
// CR LF becomes LF, and Ctrl-Z ends the file (nothing after it is read).
// Names come in the DOS code page (Shift-JIS) and are opened in the host
// user's locale encoding. Only regular files are opened, without blocking,
// so a FIFO or a device named by mistake is refused instead of hanging.
enum DosFileError { DOS_NO_FILE = -1, DOS_NOT_A_FILE = -2, DOS_READ_ERROR = -2 };
int dos_open_text(const char* name);   // a handle, DOS_NO_FILE, or DOS_NOT_A_FILE (a directory, a FIFO...)
int dos_read_char(int handle);         // the next byte 0-255, -1 at the end of the file, DOS_READ_ERROR
int dos_close(int handle);             // 0 done, -1 error
// Back to the start of the file (the end of the file seen so far is forgotten).
int dos_rewind(int handle);            // 0 done, -1 error
// Up to size raw bytes, no text-mode translation: the count read, 0 at the
// end of the file, DOS_READ_ERROR.
long dos_read_block(int handle, void* buffer, unsigned long size);

// ---- program exit ----
// Hooks run in reverse order of registration before the process ends
// (the console restores the terminal, the line closes the device).
void add_exit_hook(void (*hook)());
void run_exit_hooks();
[[noreturn]] void dos_exit(int status);
