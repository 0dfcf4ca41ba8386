#include "port_test.h"

#include "platform/dos/dos.h"
#include "platform/line/line.h"
#include "platform/pc98/pc98.h"

TestPeer Peer;

namespace {

uint8_t ReceiveStorage[4096];
uint8_t TransmitStorage[4096];

bool peer_get(uint8_t* byte) {
  if (Peer.watch) Peer.watch();
  if (Peer.to_host.empty()) return false;
  *byte = Peer.to_host.front();
  Peer.to_host.pop_front();
  return true;
}
void peer_put(uint8_t byte) {
  Peer.from_host.push_back(byte);
  if (Peer.respond) Peer.respond(byte);
}
bool peer_idle() { return Peer.to_host.empty(); }
const LinePeer PeerLine = {peer_get, peer_put, peer_idle};

}  // namespace

void settle() {
  constexpr uint8_t TXEMPTY = 0x04;
  for (int i = 0; i < 100000; ++i) {
    service_point();
    if (Peer.to_host.empty() && (pc98_usart_status() & TXEMPTY)) {
      for (int j = 0; j < 8; ++j) service_point();   // the last byte's interrupt, and what it sends
      return;
    }
  }
  ADD_FAILURE() << "the port did not settle";
}

RsConfig port_config(uint8_t flow_control, uint16_t receive_size, uint16_t transmit_size) {
  return RsConfig{7, 3, 0, 0, flow_control, receive_size, ReceiveStorage, transmit_size, TransmitStorage};
}

void set_clock_family(bool eight_mhz) {
  poke_byte(BIOS_WORK_SEGMENT, BIOS_MACHINE_BYTE, eight_mhz ? CLOCK_FAMILY_8MHZ : 0);
}

void Pc98PortTest::SetUp() {
  Peer = TestPeer{};
  set_real_delay(false);
  line_open_peer(&PeerLine);
  pc98_machine_start();
  set_vector(RS_VECTOR, nullptr);   // as a fresh process finds it
}

void Pc98PortTest::TearDown() {
  rs_link_reset();
  pc98_machine_stop();
  line_close();
}
