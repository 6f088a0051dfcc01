/*
 * Sorts parser events by stream key into packet states and passes them on to the matching sinks.
 * Payload unit starts are recorded first, a PES header is then placed at the start found for it,
 * and later units of the stream look up that PES entry for their position and time. The order of
 * events therefore matters: a unit that comes before its packet is recorded finds no enclosing
 * entry. Sinks are called synchronously while the sink list is being walked, so a sink must not
 * subscribe or unsubscribe from inside a callback.
 */
#include "navigation/parser/nav_parser_subscriber.h"

#include <algorithm>
#include <new>

#include "stream_parsing/pva/pva_header.h"
#include "stream_parsing/system/ss_packet_header.h"
#include "stream_parsing/ts/ts_packet_hdr.h"

namespace DMX {

bool NavParserNotifyState::AddPesPacket(int64_t position, SPL::RefTime time) {
  if (!RecordPes(position, time)) return false;
  ForEachSink([&](NavParserNotify* sink) { sink->OnPesPacket(position, time); });
  return true;
}

void NavParserNotifyState::OnPackHeader(int64_t position, const SPL_PS::PSPackHeader* header) {
  ForEachSink([&](NavParserNotify* sink) { sink->OnPackHeader(position, header); });
}

void NavParserSubscriber::Subscribe(NavParserNotify* sink) {
  if (!sink || std::find(sinks_.begin(), sinks_.end(), sink) != sinks_.end()) return;
  sinks_.push_back(sink);
}

void NavParserSubscriber::Unsubscribe(NavParserNotify* sink) {
  const auto it = std::find(sinks_.begin(), sinks_.end(), sink);
  if (it != sinks_.end()) sinks_.erase(it);
}

// States and the clock reference survive, so times read after a seek are placed in the same clock
// period as those before it.
void NavParserSubscriber::Reset() {
  current_ = nullptr;
  for (auto& [key, state] : states_) state->Clear();
  for (NavParserNotify* sink : sinks_) sink->Reset();
}

void NavParserSubscriber::Clear() {
  // The pointer refers to a state owned by the map and would dangle once the map is emptied.
  current_ = nullptr;
  states_.clear();
  clockReference_ = SPL::TIME_NONE;
}

// The 33-bit clock wraps after about 95,443.7 s: with a reference of 95,440 s, a PTS of 5 s
// becomes about 95,448.7 s.
SPL::RefTime NavParserSubscriber::PlaceClockTime(SPL::RefTime time) {
  if (time == SPL::TIME_NONE) return time;
  if (clockReference_ == SPL::TIME_NONE) clockReference_ = time;
  return SPL::NearestInClockPeriod(time, clockReference_);
}

NavParserNotifyState* NavParserSubscriber::GetState(const SPL::StreamKey* key) {
  // Consecutive events mostly belong to one stream: the last state is tried before the map.
  if (current_ && current_->GetKey() == *key) return current_;
  const auto it = states_.find(*key);
  if (it != states_.end()) return current_ = it->second.get();
  current_ = nullptr;
  try {
    auto state = std::make_unique<NavParserNotifyState>(key, this);
    current_ = state.get();
    states_.emplace(*key, std::move(state));
  } catch (const std::bad_alloc&) {
    // If emplace throws, the new state is already destroyed here, so the pointer set before it
    // must not be kept.
    current_ = nullptr;
  }
  return current_;
}

void NavParserSubscriber::OnTransportPacket(int64_t position, const SPL_TS::TSPacketHdr* header) {
  // A PES packet begins only in a packet whose payload_unit_start_indicator is set (ISO/IEC 13818-1,
  // 2.4.3.3), so those are the only ones a PES header can be placed at; the others, nearly all of a
  // transport stream, are passed over before any lookup.
  if (!header->IsPayloadUnitStart()) return;
  const SPL::StreamKey key(0, 0, 0, header->GetPID(), 1);
  if (NavParserNotifyState* state = GetState(&key)) state->AddPacket(position);
}

// Walks the existing states and creates none, so a pack header that precedes a program's first
// stream event reaches no sink.
void NavParserSubscriber::OnPackHeader(int64_t position, const SPL_PS::PSPackHeader* header, uint32_t owner) {
  for (auto& [key, state] : states_) {
    if (key.program == owner) state->OnPackHeader(position, header);
  }
}

void NavParserSubscriber::OnPesPacket(int64_t position, const SPL_PS::PSPesPacket*, const SPL::StreamKey* key,
                                      SPL::RefTime time) {
  NavParserNotifyState* state = GetState(key);
  if (!state) return;
  // In a transport stream the packet starts with the transport packet that carries its header.
  int64_t packet = position;
  // When no payload unit start is recorded at or before the header, as in a program stream, packet
  // stays the header's own position.
  state->FindPacket(position, &packet);
  state->AddPesPacket(packet, time);
}

void NavParserSubscriber::OnSystemPacket(int64_t position, const SPL_SS::SSHdrPacket* header,
                                         const SPL::StreamKey* key) {
  NavParserNotifyState* state = GetState(key);
  if (!state) return;
  const SPL::RefTime time =
      header->ptsPresent ? PlaceClockTime(SPL::PtsToTime(int64_t(header->pts))) : SPL::TIME_NONE;
  state->AddPesPacket(position, time);
}

void NavParserSubscriber::OnPvaPacket(int64_t position, const SPL_PVA::PVAHdr* header, int64_t streamPesTime,
                                      const SPL::StreamKey* key) {
  NavParserNotifyState* state = GetState(key);
  if (!state) return;
  SPL::RefTime time = SPL::TIME_NONE;
  // The packet's own PTS wins over the one from the PES header; with neither, the entry is still
  // recorded, for its position.
  if (header->ptsFlag) {
    time = SPL::PtsToTime(int64_t(header->pts));
  } else if (streamPesTime != SPL::TIME_NONE) {
    time = SPL::PtsToTime(streamPesTime);
  }
  state->AddPesPacket(position, time);
}

}  // namespace DMX
