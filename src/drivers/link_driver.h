// The serial operations the monitor protocol, terminal mode and the loaders
// use. The PC/AT driver (drivers/pcat) provides them directly; the PC-9801
// driver (drivers/pc98) maps them onto its rs_ operations. Whichever driver a
// program links decides which machine it is built for.
#pragma once

#include <cstdint>

enum HostMachine { HOST_PCAT = 0, HOST_PC98 = 1 };
extern const HostMachine Host;   // defined by the linked driver

// PC/AT: programs the UART and always gives 0. PC-9801: rs_flush, then
// rs_open with the start-up configuration; its result (0 = the port opened).
int serial_open();
void serial_close();
void serial_flush();
void serial_send_wait(uint8_t byte);
void serial_receive(uint8_t* byte);    // leaves the byte untouched when nothing is waiting
unsigned receive_count();
// The end of a file load: PC/AT empties the buffers (serial_flush); the
// PC-9801 runs rs_open again with the start-up configuration, which empties
// both rings and reprograms the timer and the USART.
void serial_restart();              // PC/AT: rx_count; PC-9801: rs_status, then its count

// The far end's readiness as the port's modem lines show it (PC/AT: DSR in
// the modem status register; PC-9801: the 8251's DSR status bit): false
// while the cable is pulled or the device has gone.
bool serial_line_up();
// Whether the far end needs the 2 ms pause after each data byte; only the
// built-in board, unpaced, does not.
bool serial_paced();

// Start-up steps only the PC-9801 build has; the PC/AT driver does nothing.
void link_prepare();   // fill the port configuration, allocate the rings, hide the function-key line
void assign_keys();    // the six key assignments
