// The stream map and current stream that the program, system and PVA demultiplexers share: registered
// streams by key (in key order), the stream the last packet went to, and the stream owed the rest of the
// packet in progress. The streams are children of the demultiplexer in the ownership graph; this map only
// refers to them.
//
// The rest of a packet is routed through the demultiplexer, not straight from the processor to the stream:
// a detector that detection finishes (and so deletes) while its packet is still owing bytes would
// otherwise be left as the processor's pending target.
#pragma once

#include <cstdint>
#include <map>

#include "stream_parsing/core/base_event_consumer.h"
#include "stream_parsing/core/base_relation.h"
#include "stream_parsing/core/consume_info.h"
#include "stream_parsing/core/stream_key.h"
#include "stream_parsing/ps/ps_packet_span.h"

namespace SPL_PS {

template <class ESStream>
class KeyedStreams {
 public:
  using Map = std::map<SPL::StreamKey, ESStream*>;

  ESStream* Find(const SPL::StreamKey& key) const {
    const auto it = streams_.find(key);
    return it != streams_.end() ? it->second : nullptr;
  }
  // Enters the stream under its key (replacing an entry under that key) and makes it current.
  void Register(ESStream* stream) {
    streams_[*stream->GetKey()] = stream;
    current_ = stream;
  }
  // Forgets every entry that names child, and child as the current stream.
  void Remove(const SPL::BaseRelation* child) {
    for (auto it = streams_.begin(); it != streams_.end();) {
      if (static_cast<const SPL::BaseRelation*>(it->second) == child)
        it = streams_.erase(it);
      else
        ++it;
    }
    if (current_ && static_cast<const SPL::BaseRelation*>(current_) == child) current_ = nullptr;
    if (owed_ && static_cast<const SPL::BaseRelation*>(owed_) == child) owed_ = nullptr;
  }
  // True when the first registered stream of this stream_id (in key order) has no sub_stream_id: its
  // packets are then keyed without one.
  bool FirstOfIdHasNoSubstream(uint8_t streamId) const {
    for (const auto& [key, stream] : streams_)
      if (key.stream_id == streamId) return key.sub_stream_id == 0;
    return false;
  }
  void ResetAll() {
    for (auto& [key, stream] : streams_) stream->Reset();
    current_ = nullptr;
    owed_ = nullptr;
  }
  void DrainAll() {
    for (auto& [key, stream] : streams_) stream->Drain();
  }
  void ReleaseAllBuffers() {
    for (auto& [key, stream] : streams_) stream->ReleaseBuffers();
  }

  // After `stream` has handled a packet event or a continuation chunk: when it asks for more bytes, they
  // are to come through `self`, the demultiplexer, which hands them to the stream while it lives.
  void RouteOwed(ESStream* stream, SPL::BaseEventConsumer* self, SPL::ConsumeInfo* info) {
    if (stream && info->remaining && info->target == static_cast<SPL::BaseEventConsumer*>(stream)) {
      owed_ = stream;
      info->target = self;
    } else {
      owed_ = nullptr;
    }
  }
  ESStream* GetOwed() const { return owed_; }

  // A packet that goes to no stream: its span is passed over, so that its payload is not scanned for
  // false start codes; what it still owes comes through `self` and is dropped by PassOverRest.
  void PassOver(const PacketSpan& span, SPL::BaseEventConsumer* self, SPL::ConsumeInfo* info) {
    owed_ = nullptr;
    info->consumed = span.taken;
    info->remaining = span.remaining;
    info->target = span.remaining ? self : nullptr;
  }
  void PassOverRest(const uint8_t* data, uint32_t size, bool byPid, PackSyntax pack,
                    SPL::BaseEventConsumer* self, SPL::ConsumeInfo* info) {
    PassOver(SpanFromData(data, size, info->remaining, byPid, pack), self, info);
  }

  const Map& GetMap() const { return streams_; }
  ESStream* GetCurrent() const { return current_; }
  // Sets the current stream; true when it changed.
  bool SetCurrent(ESStream* stream) {
    if (stream == current_) return false;
    current_ = stream;
    return true;
  }

 private:
  Map streams_;
  ESStream* current_ = nullptr;
  ESStream* owed_ = nullptr;
};

}  // namespace SPL_PS
