// The stream registry: every stream that got an output, grouped by program, and the summary of the input
// (type, bit rate, duration, which times navigation may trust). Embedded in the filter, which clears it at
// connection and disconnection; owns its programs, each of which owns its entries.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "demux_engine/registry/sr_program.h"
#include "demux_engine/registry/sr_stream.h"
#include "demux_engine/seams/seek_callbacks.h"
#include "demux_engine/settings/econfig.h"
#include "stream_parsing/core/result_codes.h"

namespace DMX {

// What the seek calculators may trust for time.
enum NavTimeSource : uint32_t { NTS_NONE = 0, NTS_PTS = 1, NTS_GOP_TIME_CODES = 2 };

class SRRoot {
 public:
  // Frame duration reported when no entry gives one (1/30 s).
  static constexpr uint32_t kDefaultFrameDuration = 333'333;

  explicit SRRoot(SeekCallbacks* seeking) : seeking_(seeking) {}
  ~SRRoot() { Clear(); }
  SRRoot(const SRRoot&) = delete;
  SRRoot& operator=(const SRRoot&) = delete;

  // Deletes every program and entry, then resets the summary.
  void Clear();
  // The summary to its reset values. NavigateByTimestamps is a copy of a setting and survives.
  void ResetSummary();
  // Copies what the registry mirrors of the committed settings.
  void ApplySettings(const EConfig& settings) { NavigateByTimestamps = settings.AlwaysPTSNavigation; }

  // Navigation's factory for the entries' navigation objects; not owned. Entries added before it is set
  // have none.
  void SetNavigationFactory(SRNavigationFactory* factory) { factory_ = factory; }

  // Files the entry under the program its key names, creating the program when missing, and attaches its
  // navigation objects.
  void AddStream(std::unique_ptr<SRStream> stream);
  SRProgram* FindProgram(uint32_t programNumber) const;
  // Snapshots: the caller owns the list, not the entries.
  std::vector<SRStream*> GetStreams() const;
  std::vector<SRProgram*> GetPrograms() const;
  SRStream* FindStream(const SPL::StreamKey& key) const;

  void UpdateBaseTimes();
  // The smallest SeekStartPosition / largest SeekStopPosition over the entries that have one.
  SPL::Result GetStartTime(int64_t* position) const;
  SPL::Result GetStopTime(int64_t* position) const;
  void ResetStreamTimes();
  uint32_t GetFrameDuration() const;
  // Settles Bitrate (and Duration, where an entry's check does) for an input of totalBytes.
  void CalculateBitrate(int64_t totalBytes, const EConfig* settings);

  SeekCallbacks* GetSeeking() const { return seeking_; }
  // Replaces the application's seek callbacks (a test driver's own); not owned.
  void SetSeeking(SeekCallbacks* seeking) { seeking_ = seeking; }

  // Summary.
  uint8_t TimestampsUsable = 0;      // a container whose timestamps navigation may use
  uint8_t NavigateByTimestamps = 0;  // the setting "Always PTS navigation"
  uint8_t VideoRateFlag = 0;         // a video rate check kept a rate the timestamps disagree with
  uint8_t Analysed = 0;
  uint32_t StreamType = ST_UNKNOWN;  // _eStreamType
  double Duration = 0.0;             // seconds
  uint32_t Bitrate = 0;              // bit/s; 0 while none is settled
  uint32_t TimeSource = NTS_PTS;     // NavTimeSource
  uint8_t PreviousGopMode = 0;       // set by navigation for a reverse-play step
  // Bytes at the start of the input that belong to no stream (a raw audio input's leading ID3v2 tag):
  // the stream's positions, rate and times count from here.
  int64_t DataStart = 0;

 private:
  // Steps of CalculateBitrate after the entries' own checks.
  struct Estimate {
    uint32_t sum = 0;
    bool complete = true;  // every entry declares its own rate
  };
  Estimate SumDeclaredRates() const;
  // Bits per second of the first program with clock references: totalBytes over the span of its entries'
  // presentation times, else the bytes between its first and last clock reference; 0 when there is none.
  // jumped: an entry of that program saw its timestamps jump back.
  int64_t ClockRate(int64_t totalBytes, bool* jumped) const;

  SeekCallbacks* seeking_;
  SRNavigationFactory* factory_ = nullptr;
  std::vector<std::unique_ptr<SRProgram>> programs_;
};

}  // namespace DMX
