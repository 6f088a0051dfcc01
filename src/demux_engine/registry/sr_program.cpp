/*
 * Keeps a program's entries in insertion order, searches them linearly by key and derives the
 * program's start time from their first timestamps.
 */
#include "demux_engine/registry/sr_program.h"

namespace DMX {

void SRProgram::AddStream(std::unique_ptr<SRStream> stream) {
  // The back pointer must be set before the move, which leaves stream null.
  stream->SetProgram(this);
  streams_.push_back(std::move(stream));
}

SRStream* SRProgram::FindStream(const SPL::StreamKey& key) const {
  for (const auto& s : streams_) {
    if (s->GetKey() == key) return s.get();
  }
  return nullptr;
}

void SRProgram::UpdateBaseTime() {
  BaseTime = SPL::TIME_NONE;
  for (const auto& s : streams_) {
    if (s->FirstTimestamp == SPL::TIME_NONE) continue;
    if (BaseTime == SPL::TIME_NONE || BaseTime < s->FirstTimestamp) BaseTime = s->FirstTimestamp;
  }
}

}  // namespace DMX
