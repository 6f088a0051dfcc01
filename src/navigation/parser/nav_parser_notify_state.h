// One stream's state in the navigation parser's router: the packet memory of that stream, and the
// forwarding of its units to the subscribed sinks whose key matches, each unit with the position of its
// enclosing packet and, for pictures and audio frames, that packet's time. Owned by the subscriber.
#pragma once

#include <cstdint>

#include "navigation/parser/nav_parser_notify.h"
#include "navigation/parser/nav_parser_packet_state.h"
#include "stream_parsing/core/stream_key.h"

namespace DMX {

class NavParserSubscriber;

class NavParserNotifyState : public NavParserPacketState {
 public:
  NavParserNotifyState(const SPL::StreamKey* key, NavParserSubscriber* subscriber)
      : key_(*key), subscriber_(subscriber) {}

  // Records the packet, then tells the sinks; an entry that cannot be recorded is not forwarded.
  bool AddPesPacket(int64_t position, SPL::RefTime time) override;
  void OnPackHeader(int64_t position, const SPL_PS::PSPackHeader* header);

  // A header of the stream: header-form units get the enclosing PES packet's position, timed units also
  // the time that packet still holds.
  template <class Header>
  void OnHeader(int64_t position, const Header* header) {
    constexpr auto operation = NavNotifyRoute<Header>::kOperation;
    if constexpr (kNavTimedHeader<Header>) {
      int64_t packet = position;
      SPL::RefTime time = SPL::TIME_NONE;
      FindPesTime(position, &packet, &time);
      ForEachSink([&](NavParserNotify* sink) { (sink->*operation)(position, packet, header, time); });
    } else {
      int64_t packet = position;
      FindPesPacket(position, &packet);
      ForEachSink([&](NavParserNotify* sink) { (sink->*operation)(position, packet, header); });
    }
  }

  const SPL::StreamKey& GetKey() const { return key_; }

 private:
  // The sinks in subscription order whose key matches this state's (a sink keyed by PID takes every state
  // of its PID).
  template <class F>
  void ForEachSink(F f);

  SPL::StreamKey key_;
  NavParserSubscriber* subscriber_;
};

}  // namespace DMX
