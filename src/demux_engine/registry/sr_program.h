// One program of the stream registry: its entries in the order they were added, its start time and the
// first and last clock reference of its system clock. Owned by SRRoot; owns its entries.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "demux_engine/registry/sr_stream.h"
#include "stream_parsing/core/pair_time_position.h"

namespace DMX {

class SRRoot;

class SRProgram {
 public:
  SRProgram(uint32_t programNumber, SRRoot* root) : programNumber_(programNumber), root_(root) {}
  SRProgram(const SRProgram&) = delete;
  SRProgram& operator=(const SRProgram&) = delete;

  // Takes ownership; a stream whose key is already present is added again.
  void AddStream(std::unique_ptr<SRStream> stream);
  // The first entry whose key equals key (the entry's key decides: by PID or by stream id).
  SRStream* FindStream(const SPL::StreamKey& key) const;
  // BaseTime = the latest first timestamp of the entries; TIME_NONE when none has one.
  void UpdateBaseTime();

  uint32_t GetProgramNumber() const { return programNumber_; }
  SRRoot* GetRoot() const { return root_; }
  const std::vector<std::unique_ptr<SRStream>>& Streams() const { return streams_; }

  SPL::RefTime BaseTime = SPL::TIME_NONE;
  SPL::PairTimePosition FirstClock;  // first SCR or PCR of the input, by byte position
  SPL::PairTimePosition LastClock;

 private:
  uint32_t programNumber_;
  SRRoot* root_;
  std::vector<std::unique_ptr<SRStream>> streams_;
};

}  // namespace DMX
