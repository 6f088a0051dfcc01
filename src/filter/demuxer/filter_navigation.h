// Everything the filter asks of navigation, in one place: the analysis at connection, the start position
// re-applied at activation, the reverse-play step at the end of each pass, the segment a new segment
// announces, the playback rate, and the seeking and index interfaces the pins and the filter hand out. It
// owns the navigation manager and the factory of the registry entries' navigation objects.
#pragma once

#include <strmif.h>

#include <cstdint>

#include "demux_engine/seams/byte_source.h"
#include "filter/seeking/index_config.h"
#include "filter/seeking/nav_seek_impl.h"
#include "navigation/manager/nav_manager.h"
#include "navigation/registry/sr_navigation_factory.h"

namespace DMX {

class DataParser;
class DemuxerPinInput;
class SRRoot;

// The times a new segment announces.
struct SegmentTimes {
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = INT64_MAX;
  double rate = 1.0;
};

class FilterNavigation {
 public:
  // owner answers IUnknown for the seeking interfaces; lock is the filter lock.
  FilterNavigation(NavHost* host, SRRoot* registry, DemuxerPinInput* input, IUnknown* owner, CCritSec* lock);
  ~FilterNavigation();
  FilterNavigation(const FilterNavigation&) = delete;
  FilterNavigation& operator=(const FilterNavigation&) = delete;

  // After detection: analyses the input over the reader (which lives only for the call) with a private
  // processor of the data parser, and settles the bit rate. E_FAIL when none results.
  HRESULT Init(ByteSource* reader, DataParser* parser);
  // At activation: moves the pull worker to the last requested start (the start of the input).
  HRESULT Active();
  // The end of a pass: S_OK when the input was repositioned for another pass (reverse play),
  // kPassSuperseded when a seek has repositioned it since the pass began (nothing is to be done: the seek
  // starts the next pass), S_FALSE otherwise (the outputs end).
  static constexpr HRESULT kPassSuperseded = kNavPassSuperseded;
  HRESULT EndOfStream();
  // The input disconnected: the analysis, the outside index and the last seek go.
  void Reset();
  // The segment commit after every repositioning: the times of the new segment, and the pass it opens is
  // the last seek's.
  SegmentTimes CommitSegment();
  float GetPlaybackRate() const { return manager_.GetRate(); }
  // IMediaSeeking and IMediaPosition of the pins; IIndexConfig of the filter. E_NOINTERFACE for others.
  HRESULT QuerySeeking(REFIID riid, void** ppv);
  HRESULT QueryIndex(REFIID riid, void** ppv);

 private:
  SRRoot* registry_;
  SRNavigationFactoryImpl factory_;
  NavManager manager_;
  NavSeekImpl seeking_;
  IndexConfigImpl index_;
};

}  // namespace DMX
