// A scripted far end for the emulated COM2: bytes queued for the host, and
// the bytes the host sent, in order.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/line/line.h"
#include "platform/pcat/pcat_machine.h"

struct ScriptedPeer {
  static inline std::deque<uint8_t> to_host;
  static inline std::vector<uint8_t> from_host;

  static bool get(uint8_t* byte) {
    if (to_host.empty()) return false;
    *byte = to_host.front();
    to_host.pop_front();
    return true;
  }
  static void put(uint8_t byte) { from_host.push_back(byte); }
  static bool idle() { return to_host.empty(); }

  static void start() {
    static const LinePeer peer{get, put, idle};
    to_host.clear();
    from_host.clear();
    line_open_peer(&peer);
    pcat_machine_start();
  }
};

inline void run_service_points(int count) {
  for (int i = 0; i < count; ++i) service_point();
}

// Service points until the condition holds, at most limit of them.
template <typename Condition>
bool service_until(Condition done, int limit = 100000) {
  for (int i = 0; i < limit && !done(); ++i) service_point();
  return done();
}
