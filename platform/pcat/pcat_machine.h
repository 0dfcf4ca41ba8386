// The emulated PC/AT around the COM2 driver: the 8250 at 0x2F8-0x2FE on
// IRQ3, the master 8259 at 0x20/0x21 and the BIOS data area's COM port words.
#pragma once

#include "platform/pcat/pic8259.h"
#include "platform/pcat/uart8250.h"

constexpr unsigned PCAT_COM2_BASE = 0x2F8;
constexpr int PCAT_COM2_IRQ = 3;

// Maps the devices on the I/O bus, fills the BIOS data area and installs
// the service hook that moves bytes between the UART and the line (opened
// beforehand with line_open or line_open_peer). Starting again resets them.
void pcat_machine_start();
void pcat_machine_stop();

// What a test looks at, without the side effects of a port read.
UartRegisters pcat_uart_registers();
PicRegisters pcat_pic_registers();
void pcat_uart_hold_transmitter(bool hold);
