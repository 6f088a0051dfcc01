// The stream map and current stream that the program, system and PVA demultiplexers share: registered
// streams by key (in key order) and the stream the last packet went to. The streams are children of the
// demultiplexer in the ownership graph; this map only refers to them.
#pragma once

#include <cstdint>
#include <map>

#include "stream_parsing/core/base_relation.h"
#include "stream_parsing/core/stream_key.h"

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
  }
  void DrainAll() {
    for (auto& [key, stream] : streams_) stream->Drain();
  }
  void ReleaseAllBuffers() {
    for (auto& [key, stream] : streams_) stream->ReleaseBuffers();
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
};

}  // namespace SPL_PS
