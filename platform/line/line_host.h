// The far end of the line as a host serial device (a USB adapter, a real
// port or a pseudo-terminal), opened raw at 9600 bps 8N1 without flow
// control, and held exclusively.
#pragma once

#include <cstdint>

// variable names the setting in the messages. On failure prints one message
// to standard error and returns false.
bool host_line_open(const char* path, const char* variable);
void host_line_close();
bool host_line_get(uint8_t* byte);
void host_line_put(uint8_t byte);
int host_line_wait_fd();
bool host_line_idle();
int host_line_look_again_ms();   // see line_look_again_ms
bool host_line_present();   // false while the device is gone (it is looked for again meanwhile)
