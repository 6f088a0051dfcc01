// The delivery logic of one output, the same in the filter and in the native driver: it takes the payload
// that the data dispatcher clipped and timed, lets the output's cutter turn it into ranges, drops untimed
// ranges after a (re)start until the first timed one, opens each segment with a new segment before that
// sample, re-announces the segment when the rate changes, and keeps the end-of-stream and flushing state. The
// platform sees only the OutputSink calls. The variants differ in their cutter and in the time they give it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "demux_engine/output/output_sink.h"
#include "demux_engine/output/pin_deliverer.h"
#include "demux_engine/output/video_cutters.h"
#include "demux_engine/registry/naw_seek_position.h"
#include "stream_parsing/core/stream_key.h"

namespace DMX {

class SRStream;

// What the last seek wants of a stream's data: nothing before startPosition, in reverse play nothing at or
// after stopPosition, and nothing timed after stopTime (each TIME_NONE when unset). The data path reads this
// copy, taken from the registry entry when the segment is committed, never the entry itself: a search on an
// application thread rewrites the entry while the streaming thread may still be delivering.
struct SegmentBounds {
  int64_t startPosition = SPL::TIME_NONE;
  int64_t stopPosition = SPL::TIME_NONE;
  SPL::RefTime stopTime = SPL::TIME_NONE;
};

class OutputStream {
 public:
  OutputStream(OutputSink* sink, const SPL::StreamKey& key, uint32_t substreamType, SRStream* stream);
  virtual ~OutputStream() = default;
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  // The entry for the dispatcher: kFalse (dropped) while flushing or unconnected. Inline: once a payload.
  SPL::Result DeliverData(int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time, bool hasTime,
                          double rate) {
    if (IsFlushing() || !sink_->IsConnected()) return SPL::rc::kFalse;
    // A NaN on either side counts as a change.
    if (!(rate == segmentRate_)) ChangeRate(rate);
    return DeliverPayload(bytePos, data, len, time, hasTime);
  }
  // One sample per range, under the discontinuity rule; for the cutters. Inline: once a payload range.
  SPL::Result DeliverRange(int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time) {
    if (len == 0) return SPL::rc::kOk;
    if (!discontinuityPending_) return sink_->SendRange(bytePos, data, len, time, false);
    return DeliverFirstRange(bytePos, data, len, time);
  }
  // A range a cutter held back: queued as it is, untimed, so dropped while a sync point is awaited.
  void QueueRetained(RetainedRange* range);
  // kFalse when already sent or unconnected.
  virtual SPL::Result DeliverEndOfStream();

  // Activation, flushing and segments, called by the platform's pin.
  void Activate(bool pesOutput);
  void Deactivate() { DiscardPending(); }
  SPL::Result BeginFlush();
  SPL::Result EndFlush();
  // The segment that the platform's pin was given; announced before the next timed sample.
  void SetSegment(SPL::RefTime start, SPL::RefTime stop, double rate);
  virtual void BeginSegment(const std::vector<Naw_SEEK_POSITION>& pictureTimes);
  virtual void ResetState();
  // Called for every output after each parse, before the reader asks for its next buffer: a cutter lets go
  // of a held range that would keep the reader waiting.
  virtual void ReleaseHeldIfBehind() {}
  // The engine's copy of the stream's codec headers, at creation and whenever the registry entry changes;
  // only the video cutters use them.
  virtual void SetStreamHeaders(const VideoStreamHeaders&) {}

  bool IsEndOfStreamSent() const { return endOfStreamSent_; }
  bool IsPESOutput() const { return pesOutput_; }
  bool IsDiscontinuityPending() const { return discontinuityPending_; }
  bool IsFlushing() const { return flushing_.load(std::memory_order_acquire); }
  const SPL::StreamKey* GetStreamKey() const { return &key_; }
  uint32_t GetSubstreamType() const { return substreamType_; }
  SRStream* GetStream() const { return stream_; }
  // Called only while no payload is parsed (the segment's commit).
  void SetSegmentBounds(const SegmentBounds& bounds) { bounds_ = bounds; }
  const SegmentBounds& GetSegmentBounds() const { return bounds_; }
  OutputSink* Sink() const { return sink_; }
  double SegmentRate() const { return segmentRate_; }

 protected:
  // The variant's choice of time and its cutter.
  virtual SPL::Result DeliverPayload(int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time,
                                     bool hasTime) = 0;
  // Drops what the cutter holds back.
  virtual void DiscardPending() {}

 private:
  void ChangeRate(double rate);
  // A range while the first timed sample after a (re)start is awaited.
  SPL::Result DeliverFirstRange(int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time);
  void OpenSegmentIfPending(SPL::RefTime time, bool* discontinuity);

  OutputSink* sink_;
  SPL::StreamKey key_;
  uint32_t substreamType_;
  SRStream* stream_;
  std::atomic<bool> flushing_{false};
  bool pesOutput_ = false;
  bool discontinuityPending_ = true;
  bool endOfStreamSent_ = false;
  SPL::RefTime segmentStart_ = 0;
  SPL::RefTime segmentStop_ = SPL::TIME_NONE;
  double segmentRate_ = 1.0;
  SegmentBounds bounds_;
};

// Every payload range becomes one sample, timed exactly when it carries a time.
class OutputStreamSimple final : public OutputStream {
 public:
  OutputStreamSimple(OutputSink* sink, const SPL::StreamKey& key, uint32_t substreamType, SRStream* stream)
      : OutputStream(sink, key, substreamType, stream), cutter_(this) {}

 protected:
  SPL::Result DeliverPayload(int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time,
                             bool hasTime) override;
  void DiscardPending() override { cutter_.Reset(); }

 private:
  PinDelivererBase cutter_;
};

// Untimed payload after a (re)start borrows the last time seen; the first payload is realigned to a frame
// header of the stream's kind.
class OutputStreamAudio final : public OutputStream {
 public:
  OutputStreamAudio(OutputSink* sink, const SPL::StreamKey& key, uint32_t substreamType, SRStream* stream,
                    AudioKind kind)
      : OutputStream(sink, key, substreamType, stream), cutter_(this, kind) {}
  void ResetState() override;

 protected:
  SPL::Result DeliverPayload(int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time,
                             bool hasTime) override;

 private:
  PinDelivererAudio cutter_;
  SPL::RefTime rememberedTime_ = SPL::TIME_NONE;
};

// A video output: while its cutter is active, payload is re-cut into one sample per picture (or H.264
// slice) stamped from the segment's time list; otherwise each payload goes out as one sample.
template <class Deliverer>
class OutputStreamVideo final : public OutputStream {
 public:
  OutputStreamVideo(OutputSink* sink, const SPL::StreamKey& key, uint32_t substreamType, SRStream* stream)
      : OutputStream(sink, key, substreamType, stream), cutter_(this) {}

  // A held picture goes out before the end of stream.
  SPL::Result DeliverEndOfStream() override {
    cutter_.Flush();
    return OutputStream::DeliverEndOfStream();
  }
  void BeginSegment(const std::vector<Naw_SEEK_POSITION>& pictureTimes) override {
    cutter_.NewSegment(pictureTimes);
    OutputStream::BeginSegment(pictureTimes);
  }
  void ReleaseHeldIfBehind() override { cutter_.ReleaseIfBehind(); }
  void SetStreamHeaders(const VideoStreamHeaders& headers) override { cutter_.SetStreamHeaders(headers); }

 protected:
  // A cutter switched off, nearly all of a play: the payload goes on as one range, a call that takes no
  // frame of its own.
  SPL::Result DeliverPayload(int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time,
                             bool hasTime) override {
    const SPL::RefTime given = hasTime ? time : SPL::TIME_NONE;
    if (cutter_.IsSwitchedOff()) return DeliverRange(bytePos, data, len, given);
    return DeliverCut(bytePos, data, len, given);
  }
  void DiscardPending() override { cutter_.Reset(); }

 private:
  [[gnu::noinline]] SPL::Result DeliverCut(int64_t bytePos, const uint8_t* data, uint32_t len,
                                           SPL::RefTime given) {
    int32_t cut = 0;
    if (cutter_.DeliverAtRate(SegmentRate(), bytePos, data, len, given, &cut)) return cut;
    return DeliverRange(bytePos, data, len, given);
  }

  Deliverer cutter_;
};

}  // namespace DMX
