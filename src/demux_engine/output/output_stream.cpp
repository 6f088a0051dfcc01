#include "demux_engine/output/output_stream.h"

namespace DMX {

using SPL::RefTime;
using SPL::TIME_NONE;

OutputStream::OutputStream(OutputSink* sink, const SPL::StreamKey& key, uint32_t substreamType,
                           SRStream* stream)
    : sink_(sink), key_(key), substreamType_(substreamType), stream_(stream) {}

void OutputStream::ChangeRate(double rate) {
  segmentRate_ = rate;
  sink_->SendNewSegment(segmentStart_, segmentStop_, segmentRate_);
}

void OutputStream::OpenSegmentIfPending(RefTime time, bool* discontinuity) {
  *discontinuity = false;
  if (!discontinuityPending_ || time == TIME_NONE) return;
  // The first timed sample after a (re)start opens the segment and marks the discontinuity.
  discontinuityPending_ = false;
  *discontinuity = true;
  sink_->SendNewSegment(segmentStart_, segmentStop_, segmentRate_);
}

SPL::Result OutputStream::DeliverFirstRange(int64_t bytePos, const uint8_t* data, uint32_t len,
                                            RefTime time) {
  // Until the first timed sample after a (re)start, untimed ones are dropped.
  if (time == TIME_NONE) return SPL::rc::kOk;
  bool discontinuity = false;
  OpenSegmentIfPending(time, &discontinuity);
  return sink_->SendRange(bytePos, data, len, time, discontinuity);
}

void OutputStream::QueueRetained(RetainedRange* range) {
  if (!range) return;
  if (discontinuityPending_) {
    sink_->DropRetained(range);
  } else {
    sink_->SendRetained(range);
  }
}

SPL::Result OutputStream::DeliverEndOfStream() {
  if (endOfStreamSent_ || !sink_->IsConnected()) return SPL::rc::kFalse;
  sink_->SendEndOfStream();
  endOfStreamSent_ = true;
  return SPL::rc::kOk;
}

void OutputStream::Activate(bool pesOutput) {
  ResetState();
  pesOutput_ = pesOutput;
  flushing_.store(false, std::memory_order_release);
}

SPL::Result OutputStream::BeginFlush() {
  if (!sink_->IsConnected()) return SPL::rc::kFalse;
  flushing_.store(true, std::memory_order_release);
  DiscardPending();
  return SPL::rc::kOk;
}

SPL::Result OutputStream::EndFlush() {
  if (!sink_->IsConnected()) return SPL::rc::kFalse;
  flushing_.store(false, std::memory_order_release);
  ResetState();
  // What the cutter holds now is of the flushed segment: a payload that was on its way when the flush began
  // may have reached it after the flush reset it, and the picture it holds may have taken a time. Sent now,
  // such a picture would open the next segment in place of that segment's own first picture.
  DiscardPending();
  return SPL::rc::kOk;
}

void OutputStream::SetSegment(RefTime start, RefTime stop, double rate) {
  segmentStart_ = start;
  segmentStop_ = stop;
  segmentRate_ = rate;
}

void OutputStream::BeginSegment(const std::vector<Naw_SEEK_POSITION>&) { endOfStreamSent_ = false; }

void OutputStream::ResetState() {
  discontinuityPending_ = true;
  endOfStreamSent_ = false;
  SetSegment(0, TIME_NONE, 1.0);
}

// --- Variants
// ------------------------------------------------------------------------------------------------

SPL::Result OutputStreamSimple::DeliverPayload(int64_t bytePos, const uint8_t* data, uint32_t len,
                                               RefTime time, bool hasTime) {
  return cutter_.Deliver(bytePos, data, len, hasTime ? time : TIME_NONE, IsDiscontinuityPending());
}

}  // namespace DMX
