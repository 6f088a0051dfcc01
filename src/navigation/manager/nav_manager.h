// The front of navigation, one per filter: it analyses the input at connection, answers every seek that
// the seeking state passes on (by the outside index or by the seek scan), reports the duration and follows
// a growing input, performs the reverse-play step at the end of each pass, and re-applies the last start
// when streaming begins. It owns the private navigation parser, the outside index and the seeking state,
// and reaches the filter through NavHost and the input pin through NavInput.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "demux_engine/settings/econfig.h"
#include "navigation/calculators/nav_seek_position.h"
#include "navigation/index/nav_index_processor.h"
#include "navigation/manager/nav_input_helper.h"
#include "navigation/parser/nav_parser.h"
#include "navigation/seams/nav_host.h"
#include "navigation/seek/nav_seeking.h"

namespace SPL {
class ParserProcessorBase;
}

namespace DMX {

class ByteSource;
class SRRoot;

// The result of the last seek, which the filter reads when it sends the new segment.
struct NavSegment {
  // A stop of TIME_NONE / 10,000,000: the input pin's sample time stays below the 64-bit limit.
  static constexpr int64_t kOpenStop = 922'337'203'685;

  int64_t startPosition = SPL::TIME_NONE;  // bytes
  int64_t stopPosition = SPL::TIME_NONE;
  int64_t startTime = SPL::TIME_NONE;  // media time
  int64_t stopTime = SPL::TIME_NONE;
  double rate = 1.0;
};

// NavManager::EndOfStream's answer for a pass that a later seek has superseded: no step and no end of
// stream; the seek that superseded it starts the next pass.
inline constexpr SPL::Result kNavPassSuperseded = 2;

class NavManager : public NavInputHelper, public NavSeekingManager {
 public:
  explicit NavManager(NavHost* host);
  NavManager(const NavManager&) = delete;
  NavManager& operator=(const NavManager&) = delete;
  ~NavManager() override;

  // At every connection: analyses the input over reader with processor (the data parser's navigation
  // processor, which the parser takes over). kFail when no bit rate results.
  SPL::Result Init(ByteSource& reader, std::unique_ptr<SPL::ParserProcessorBase> processor,
                   _eStreamType type);
  // Disconnection: parser state, outside index and the last seek dropped.
  void Reset();
  // The input pin became active: the last requested start (or the start of the input) is applied again.
  SPL::Result Active();
  // start and stop in the seeking state's current format. (The input's SetPositions takes byte positions.)
  // Throws nothing: a search cut short by the heap gives kOutOfMemory.
  SPL::Result SetPositions(int64_t start, int64_t stop, double rate) override;
  using NavInputHelper::SetPositions;
  // The end of a pass: with a negative rate the input moves one group of pictures back without a flush
  // (kOk: hold end of stream back); kFalse when the rate is not negative or nothing earlier exists;
  // kNavPassSuperseded when a seek has repositioned the input since the segment of this pass was committed.
  SPL::Result EndOfStream();
  // Media time; re-analyses the end of an input that has grown since the last analysis.
  int64_t GetDuration() override;
  // external: the duration comes from the application (callbacks or index). TIME_NONE restores the analysed
  // bit rate; 0 changes nothing.
  void SetDuration(int64_t duration, bool external);
  void SetRate(double rate) override;
  float GetRate() const override { return rate_.load(std::memory_order_relaxed); }
  const NavSegment& GetSegment() const { return segment_; }
  // The segment commit after every repositioning of the input: the pass it opens belongs to the last seek.
  NavSegment CommitSegment();
  bool IsReady() const override { return ready_.load(std::memory_order_acquire); }

  // NavSeekingManager.
  int64_t GetCurrentTime() override { return NavInputHelper::GetCurrentTime(); }
  int64_t GetAvailableLength() override { return NavInputHelper::GetAvailableLength(); }
  uint32_t GetBitRate() const override { return bitRate_; }

  NavSeeking& GetSeeking() { return seeking_; }
  NavIndexProcessor& GetIndex() { return index_; }
  NavParser& GetParser() { return parser_; }
  // Guards the parser, the outside index and the registry's seek results. Taken after the filter lock,
  // never before it.
  std::recursive_mutex& GetNavigationLock() { return lock_; }

 private:
  // SetPositions, which may throw.
  SPL::Result Reposition(int64_t start, int64_t stop, double rate);
  // EndOfStream with a negative rate, which may throw.
  SPL::Result StepBack();
  // The search under the navigation lock: by the index or by the scan, then the first reverse step.
  SPL::Result Search(const NavSeekPosition& start, const NavSeekPosition& stop, double rate,
                     int64_t* startPosition, int64_t* stopPosition);
  // The position v of the seeking state's format, completed into all three units.
  NavSeekPosition MakePosition(int64_t value) const;
  void PublishBitRate(uint32_t bitRate);
  SRRoot* Registry() const { return host_->GetSRRoot(); }
  const EConfig* Settings() const { return host_->GetConfig(); }

  std::recursive_mutex lock_;
  std::atomic<float> rate_{1.0f};
  NavHost* host_;
  NavParser parser_;
  NavIndexProcessor index_;
  NavSeeking seeking_;
  std::atomic<bool> ready_{false};  // written on the graph's thread, read on the application's
  NavSegment segment_;              // written under the navigation lock
  // Moved on, under the navigation lock, by every seek that repositions the input, in the same hold as the
  // search that rewrote the streams' seek results; the segment commit copies it for the pass it opens. A
  // pass that ends under an older value was interrupted by a seek: its end must not step back from the
  // seek's results nor end the outputs.
  uint64_t seekGeneration_ = 0;
  uint64_t passGeneration_ = 0;
  bool externalDuration_ = false;
};

}  // namespace DMX
