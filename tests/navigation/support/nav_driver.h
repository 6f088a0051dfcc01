// The native navigation driver: the engine driver's connection with the navigation manager on top, as the
// filter holds them. The manager's host and input are this driver: a repositioning of the input becomes a
// pass of the engine over the new byte range, with the filter's new segment in front of it (anchors
// committed, each output given its stream's picture times), and at the end of each pass the manager is
// asked for the reverse-play step before end of stream goes out. What the outputs record is then checked
// against what FFmpeg put into the clip.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "demux_engine/registry/sr_root.h"
#include "navigation/manager/nav_manager.h"
#include "navigation/registry/sr_navigation_factory.h"
#include "support/engine_driver.h"

namespace vqtest {

class NavDriver final : private DMX::NavHost, private DMX::NavInput {
 public:
  // One pass of the engine over a range the manager set.
  struct Pass {
    int64_t start = 0;
    int64_t stop = 0;
    bool flushed = false;
  };

  // streamParser: the engine is the stream parser's (raw input) instead of the demultiplexer's.
  explicit NavDriver(bool streamParser = false)
      : engine_(streamParser), config_(&engine_.Host().config), manager_(this) {
    engine_.Host().GetSRRoot()->SetNavigationFactory(&factory_);
    manager_.SetInput(this);
  }
  ~NavDriver() { manager_.Reset(); }

  // Detection, then the connect-time analysis over the navigation processor.
  // navigation: the input as navigation sees it (a growing one), when it is not the engine's.
  SPL::Result Connect(MemoryByteSource& source, const PlayOptions& options = {},
                      DMX::ByteSource* navigation = nullptr) {
    source_ = &source;
    navigation_ = navigation ? navigation : &source;
    options_ = options;
    SPL::Result r = engine_.Connect(source, options);
    if (SPL::Failed(r)) return r;
    DMX::DataParser& parser = *engine_.Dispatcher().GetParser();
    auto processor = parser.CreateNavProcessor(&manager_.GetParser());
    if (!processor) return SPL::rc::kOutOfMemory;
    return manager_.Init(*navigation_, std::move(processor), parser.GetStreamType());
  }

  // Pause from stopped: the manager re-applies the last start, then the passes run until end of stream.
  void Start() {
    manager_.Active();
    RunPasses();
  }
  // A seek through the seeking state while streaming; the passes it causes run to the end.
  SPL::Result SeekTo(int64_t start, int64_t stop = SPL::TIME_NONE) {
    int64_t s = start;
    int64_t e = stop;
    const uint32_t stopFlags =
        stop == SPL::TIME_NONE ? DMX::seeking::kNoPositioning : DMX::seeking::kAbsolutePositioning;
    const SPL::Result r =
        manager_.GetSeeking().SetPositions(&s, DMX::seeking::kAbsolutePositioning, &e, stopFlags);
    RunPasses();
    return r;
  }
  // A seek while the filter is stopped: the input takes the range for its next start, nothing is read.
  SPL::Result SeekStopped(int64_t start) {
    int64_t s = start;
    const SPL::Result r = manager_.GetSeeking().SetPositions(&s, DMX::seeking::kAbsolutePositioning, nullptr,
                                                             DMX::seeking::kNoPositioning);
    hasPending_ = false;
    return r;
  }
  SPL::Result ChangeRate(double rate) {
    const SPL::Result r = manager_.GetSeeking().SetRate(rate);
    RunPasses();
    return r;
  }

  // The passes asked for by calls made on the seeking state or the manager directly, played to the end.
  void RunPending() { RunPasses(); }
  // The pass asked for and not yet played (a seek while stopped, a reverse step), or null.
  const Pass* Pending() const { return hasPending_ ? &pending_ : nullptr; }
  void DropPending() { hasPending_ = false; }

  DMX::NavManager& Manager() { return manager_; }
  DMX::NavSeeking& Seeking() { return manager_.GetSeeking(); }
  EngineDriver& Engine() { return engine_; }
  DMX::SRRoot& Registry() { return *engine_.Host().GetSRRoot(); }
  DMX::EConfig& Config() { return engine_.Host().config; }
  DriverOutput* Output(size_t i) { return engine_.Outputs().at(i).get(); }
  const std::vector<Pass>& Passes() const { return passes_; }
  void ClearPasses() { passes_.clear(); }
  int64_t BaseTimeReported() const { return baseTime_; }
  // Reverse play did not end within far more passes than any test input has groups of pictures.
  bool Stuck() const { return stuck_; }

 private:
  // NavHost.
  DMX::SRRoot* GetSRRoot() override { return engine_.Host().GetSRRoot(); }
  const DMX::EConfig* GetConfig() const override { return config_; }
  DMX::NavLock& GetSeekingLock() override { return filterLock_; }
  void SetRate(double rate) override { engine_.Host().rate = static_cast<float>(rate); }
  void SetBaseTime(int64_t time) override { baseTime_ = time; }

  // NavInput: sample times in, as the input pin takes them.
  SPL::Result SetPositions(int64_t start, int64_t stop, uint32_t flush) override {
    pending_ = Pass{start / 10'000'000, stop / 10'000'000, flush != 0};
    hasPending_ = true;
    return SPL::rc::kOk;
  }
  int64_t GetTotalLength() override { return navigation_ ? navigation_->GetLength() : 0; }
  int64_t GetAvailableLength() override { return navigation_ ? navigation_->GetAvailable() : 0; }

  class MutexLock final : public DMX::NavLock {
   public:
    void Lock() override { mutex_.lock(); }
    void Unlock() override { mutex_.unlock(); }

   private:
    std::recursive_mutex mutex_;
  };

  // Every pass the manager asked for, in turn; a flushing one clears what the outputs recorded, as a flush
  // downstream would. A pass never begins before the one before has ended: the driver has one thread.
  void RunPasses() {
    while (hasPending_) {
      // Every search ends, and so does reverse play: a file of a few seconds has far fewer groups.
      if (passes_.size() > kMaxPasses) {
        stuck_ = true;
        return;
      }
      hasPending_ = false;
      const Pass pass = pending_;
      passes_.push_back(pass);
      NewSegment(pass.flushed);
      PlayRange(pass.start, pass.stop);
      // The filter's end of stream: the reverse step first.
      if (manager_.EndOfStream() == SPL::rc::kOk) continue;
      for (auto& output : engine_.Outputs()) output->stream->DeliverEndOfStream();
    }
  }

  // The pull pin over [start, stop): 64 KB reads with the unparsed bytes of earlier reads in front, parsed
  // only when more than one transport packet is waiting, and the final parse at the end.
  void PlayRange(int64_t start, int64_t stop) {
    const int64_t end = std::min<int64_t>(stop, navigation_->GetAvailable());
    if (window_.size() != source_->Data().size()) window_.assign(source_->Data().size(), 0);
    int64_t consumed = start;
    int64_t readEnd = start;
    int idle = 0;
    while (readEnd < end && idle < 1000) {
      const uint32_t want = static_cast<uint32_t>(std::min<int64_t>(options_.readSize, end - readEnd));
      const int64_t n = source_->ReadAt(readEnd, window_.data() + readEnd, want);
      if (n < 0) break;
      if (n == 0) {
        ++idle;  // a growing source grows as it is asked
        continue;
      }
      idle = 0;
      readEnd += n;
      if (readEnd - consumed <= 188) continue;
      int32_t len = static_cast<int32_t>(readEnd - consumed);
      engine_.Host().SetWindow(window_.data() + consumed, window_.data() + readEnd);
      engine_.Dispatcher().Parse(consumed, window_.data() + consumed, &len);
      consumed += len;
      for (auto& output : engine_.Outputs()) output->stream->ReleaseHeldIfBehind();
    }
    if (readEnd > consumed) {
      engine_.Host().SetWindow(window_.data() + consumed, window_.data() + readEnd);
      engine_.Dispatcher().ParseFinal(consumed, window_.data() + consumed,
                                      static_cast<int32_t>(readEnd - consumed));
    }
  }

  // The filter's new segment after a repositioning.
  void NewSegment(bool flush) {
    if (flush) {
      for (auto& output : engine_.Outputs()) output->stream->BeginFlush();
      for (auto& output : engine_.Outputs()) {
        output->stream->EndFlush();
        output->sink.Clear();
      }
    }
    engine_.Dispatcher().CommitStreamTimes();
    const DMX::NavSegment segment = manager_.CommitSegment();
    const double rate = manager_.GetRate();
    for (auto& output : engine_.Outputs()) {
      if (DMX::SRStream* stream = GetSRRoot()->FindStream(output->key)) {
        output->stream->BeginSegment(stream->PictureTimes);
      }
      const SPL::RefTime stop =
          segment.stopPosition == DMX::NavSegment::kOpenStop ? SPL::TIME_NONE : segment.stopTime;
      output->stream->SetSegment(segment.startTime, stop, rate < 0 ? -rate : rate);
    }
  }

  static constexpr size_t kMaxPasses = 2000;

  EngineDriver engine_;
  DMX::SRNavigationFactoryImpl factory_;
  const DMX::EConfig* config_;
  MutexLock filterLock_;
  DMX::NavManager manager_;
  MemoryByteSource* source_ = nullptr;
  DMX::ByteSource* navigation_ = nullptr;
  PlayOptions options_;
  Bytes window_;
  Pass pending_;
  bool hasPending_ = false;
  std::vector<Pass> passes_;
  int64_t baseTime_ = SPL::TIME_NONE;
  bool stuck_ = false;
};

}  // namespace vqtest
