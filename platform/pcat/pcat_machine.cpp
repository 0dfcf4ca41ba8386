#include "platform/pcat/pcat_machine.h"

#include "platform/dos/dos.h"
#include "platform/line/line.h"

namespace {

Uart8250 com2;
Pic8259 master_pic;

// IR0 timer, IR1 keyboard, IR2 cascade and IR6 floppy enabled, as the BIOS
// leaves them; the serial lines are masked until a driver opens them.
constexpr uint8_t BIOS_PIC_MASK = 0xB8;

uint8_t uart_read(void*, unsigned port) { return com2.read(port - PCAT_COM2_BASE); }
void uart_write(void*, unsigned port, uint8_t value) { com2.write(port - PCAT_COM2_BASE, value); }
uint8_t pic_read(void*, unsigned port) { return master_pic.read(port); }
void pic_write(void*, unsigned port, uint8_t value) { master_pic.write(port, value); }

void com2_irq(bool level) { master_pic.set_request(PCAT_COM2_IRQ, level); }

void pcat_service() {
  com2.set_cable(line_present());
  com2.service();
  master_pic.deliver();
}

}  // namespace

void pcat_machine_start() {
  com2.connect(line_get, line_put, com2_irq);
  master_pic.reset(BIOS_PIC_MASK);
  com2.reset();
  io_map(0x20, 0x21, nullptr, pic_read, pic_write);
  io_map(PCAT_COM2_BASE, PCAT_COM2_BASE + 6, nullptr, uart_read, uart_write);
  poke_word(0x40, 0, 0x3F8);   // COM1
  poke_word(0x40, 2, PCAT_COM2_BASE);
  set_service_hook(pcat_service);
}

void pcat_machine_stop() {
  set_service_hook(nullptr);
  io_map(0x20, 0x21, nullptr, nullptr, nullptr);
  io_map(PCAT_COM2_BASE, PCAT_COM2_BASE + 6, nullptr, nullptr, nullptr);
}

UartRegisters pcat_uart_registers() { return com2.registers(); }
PicRegisters pcat_pic_registers() { return master_pic.registers(); }
void pcat_uart_hold_transmitter(bool hold) { com2.hold_transmitter(hold); }
