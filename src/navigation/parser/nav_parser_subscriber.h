// The router between the navigation parser and the sinks that the analysis, the seek scan and the index
// subscribe: one packet state per stream key met in the input, created at the key's first event, and the
// list of sinks, to which every unit of a matching stream is forwarded. The states are owned, the sinks are
// not. The navigation parser is a subscriber; it calls the event operations from its notification cascade.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "navigation/parser/nav_parser_notify.h"
#include "navigation/parser/nav_parser_notify_state.h"
#include "stream_parsing/core/stream_key.h"

namespace SPL_PS {
class PSPesPacket;
}
namespace SPL_SS {
class SSHdrPacket;
}
namespace SPL_PVA {
class PVAHdr;
}
namespace SPL_TS {
class TSPacketHdr;
}

namespace DMX {

class NavParserSubscriber {
 public:
  NavParserSubscriber() = default;
  virtual ~NavParserSubscriber() = default;
  NavParserSubscriber(const NavParserSubscriber&) = delete;
  NavParserSubscriber& operator=(const NavParserSubscriber&) = delete;

  // A sink is listed at most once. Whoever subscribes a sink unsubscribes it before it goes.
  void Subscribe(NavParserNotify* sink);
  void Unsubscribe(NavParserNotify* sink);
  const std::vector<NavParserNotify*>& GetSinks() const { return sinks_; }

  // The parser was repositioned: every state forgets its packets and every sink resets itself.
  virtual void Reset();
  // Deletes every state and forgets the clock reference; the sinks stay subscribed.
  virtual void Clear();
  // The time that every PTS is placed next to, whole periods of the 33-bit clock away: the input's first
  // clock reference. Without one the first PTS met serves.
  void SetClockReference(SPL::RefTime time) { clockReference_ = time; }

  // The state of key, created when it is met for the first time; null (and the event dropped) when none
  // can be made.
  NavParserNotifyState* GetState(const SPL::StreamKey* key);
  size_t GetStateCount() const { return states_.size(); }

  // Remembers where the packets of each PID that start a payload unit begin, to place PES headers at.
  void OnTransportPacket(int64_t position, const SPL_TS::TSPacketHdr* header);
  // To every state of the program that the owner value names (0 in a program stream, the PID of a
  // transport stream's program-stream layer).
  void OnPackHeader(int64_t position, const SPL_PS::PSPackHeader* header, uint32_t owner);
  // time: the packet's PTS in 100-ns units, or TIME_NONE.
  void OnPesPacket(int64_t position, const SPL_PS::PSPesPacket* header, const SPL::StreamKey* key,
                   SPL::RefTime time);
  void OnSystemPacket(int64_t position, const SPL_SS::SSHdrPacket* header, const SPL::StreamKey* key);
  // streamPesTime: the PTS (90 kHz) of the PES header that leads the current audio packet, or TIME_NONE.
  void OnPvaPacket(int64_t position, const SPL_PVA::PVAHdr* header, int64_t streamPesTime,
                   const SPL::StreamKey* key);

  // A time read from a 33-bit PTS, placed in the clock's period nearest the reference: wherever a range
  // lies, the times on both sides of a wrap inside the input keep their order (ISO/IEC 13818-1, 2.4.3.7).
  SPL::RefTime PlaceClockTime(SPL::RefTime time);

  // Every header of an elementary stream (sequence headers to audio frames).
  template <class Header>
  void OnHeader(int64_t position, const Header* header, const SPL::StreamKey* key) {
    if (NavParserNotifyState* state = GetState(key)) state->OnHeader(position, header);
  }

 private:
  std::vector<NavParserNotify*> sinks_;
  NavParserNotifyState* current_ = nullptr;
  std::map<SPL::StreamKey, std::unique_ptr<NavParserNotifyState>> states_;
  SPL::RefTime clockReference_ = SPL::TIME_NONE;
};

template <class F>
void NavParserNotifyState::ForEachSink(F f) {
  for (NavParserNotify* sink : subscriber_->GetSinks()) {
    if (sink->GetKey() == key_) f(sink);
  }
}

}  // namespace DMX
