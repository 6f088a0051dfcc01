// Everything the filter asks of navigation, in one place: the analysis at connection, the start position
// re-applied at activation, the reverse-play step at the end of the input, the segment a new segment
// announces, the playback rate, and the seeking and index interfaces the pins and the filter hand out.
// Until a navigation manager is attached the filter plays as with "Disable navigation": every pass runs
// from the start of the input to its end at rate 1, the pins offer no seeking, and the bit rate that sizes
// the input ring comes from the registry's estimate.
#pragma once

#include <strmif.h>

#include <cstdint>

#include "demux_engine/seams/byte_source.h"

namespace DMX {

class DataParser;
class DemuxerPinInput;
class SRRoot;
struct EConfig;

// The segment a new segment announces; a stop byte position of kNoStopPosition means no stop.
struct NavSegment {
  static constexpr int64_t kNoStopPosition = INT64_MAX / 10'000'000;
  int64_t startPosition = 0;
  int64_t stopPosition = kNoStopPosition;
  REFERENCE_TIME startTime = 0;
  REFERENCE_TIME stopTime = INT64_MAX;
  double rate = 1.0;
};

class FilterNavigation {
 public:
  FilterNavigation(SRRoot* registry, DemuxerPinInput* input) : registry_(registry), input_(input) {}
  FilterNavigation(const FilterNavigation&) = delete;
  FilterNavigation& operator=(const FilterNavigation&) = delete;

  // After detection: analyses the input over the reader (which lives only for the call) with a private
  // processor of the data parser, and settles the registry's bit rate.
  HRESULT Init(ByteSource* reader, DataParser* parser, const EConfig* settings);
  // At activation: moves the pull worker to the last requested start (the start of the input).
  HRESULT Active();
  // S_OK when the input was repositioned for another pass (reverse play), S_FALSE otherwise.
  HRESULT EndOfStream();
  // The input disconnected.
  void Reset();
  NavSegment GetSegment() const { return segment_; }
  float GetPlaybackRate() const { return 1.0f; }
  // IMediaSeeking and IMediaPosition of the pins; IIndexConfig of the filter.
  HRESULT QuerySeeking(REFIID riid, void** ppv);
  HRESULT QueryIndex(REFIID riid, void** ppv);

 private:
  SRRoot* registry_;
  DemuxerPinInput* input_;
  NavSegment segment_;
};

}  // namespace DMX
