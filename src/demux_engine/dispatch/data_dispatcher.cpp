#include "demux_engine/dispatch/data_dispatcher.h"

#include <cmath>
#include <new>

#include "demux_engine/output/output_stream.h"
#include "demux_engine/output/video_stream_headers.h"
#include "demux_engine/registry/sr_root.h"
#include "demux_engine/registry/sr_stream.h"
#include "demux_engine/registry/sr_stream_video.h"

namespace DMX {

using SPL::RefTime;
using SPL::TIME_NONE;

namespace {

constexpr bool IsSet(int64_t v) { return v != TIME_NONE; }

// The magnitude of the playback rate that times are divided by. The seeking interface refuses a rate of 0,
// so a 0 (or a NaN) that gets here anyway is taken as normal speed rather than divided by.
double RateDivisor(float rate) {
  const double magnitude = std::fabs(static_cast<double>(rate));
  return magnitude > 0.0 ? magnitude : 1.0;
}

// mapped / divisor, truncated toward zero; a quotient beyond the 64-bit range stops just short of "none".
RefTime ScaleTime(RefTime mapped, double divisor) {
  if (divisor == 1.0) return mapped;
  const double q = static_cast<double>(mapped) / divisor;
  constexpr double kLimit = 9.2e18;
  if (q >= kLimit) return TIME_NONE - 1;
  if (q <= -kLimit) return -(TIME_NONE - 1);
  return static_cast<RefTime>(q);
}

bool IsVideoCutter(OutputPinKind kind) {
  return kind == OutputPinKind::kVideoMPEG || kind == OutputPinKind::kVideoH264 ||
         kind == OutputPinKind::kVideoMPEG4 || kind == OutputPinKind::kVideoVC1;
}

// The codec headers a video cutter needs before the data shows them, from the entry its creator filled.
// False for entries whose cutter needs none.
bool StreamHeadersOf(const SRStream& entry, VideoStreamHeaders* headers) {
  switch (entry.GetEntryClass()) {
    case SREntryClass::kH264: {
      const auto& h264 = static_cast<const SRStreamH264&>(entry);
      headers->sps = h264.Descriptor.sps;
      headers->pps = h264.Descriptor.pps;
      return true;
    }
    case SREntryClass::kMPEG4:
      headers->vol = static_cast<const SRStreamMPEG4&>(entry).Descriptor.videoObjectLayer;
      return true;
    case SREntryClass::kVC1:
      headers->sequence = static_cast<const SRStreamVC1&>(entry).SequenceLayer;
      return true;
    default:
      return false;
  }
}

}  // namespace

DataDispatcher::DataDispatcher(EngineHost* host)
    : host_(host), parser_(this), timeSupervisor_(&host->GetConfig()->PTSJumpThreshold) {}

DataDispatcher::~DataDispatcher() = default;

SPL::Result DataDispatcher::Detect(ByteSource* source, uint32_t scanLimit) {
  // The host cleared its registry for this connection: the outputs of an earlier one are gone.
  outputs_.clear();
  detecting_ = true;
  TakeRate();
  const SPL::Result result = parser_.Open(source, scanLimit);
  detecting_ = false;
  return result;
}

void DataDispatcher::Reset() {
  timeSupervisor_.Reset();
  parser_.Reset();
}

void DataDispatcher::Close() {
  timeSupervisor_.Clear();
  parser_.Close();
  outputs_.clear();
  detecting_ = false;
}

void DataDispatcher::Parse(int64_t bytePos, const uint8_t* data, int32_t* len) {
  TakeRate();
  parser_.Parse(bytePos, data, len);
}

void DataDispatcher::ParseFinal(int64_t bytePos, const uint8_t* data, int32_t len) {
  TakeRate();
  parser_.ParseFinal(bytePos, data, len);
}

void DataDispatcher::TakeRate() {
  rate_ = host_->GetPlaybackRate();
  divisor_ = RateDivisor(rate_);
}

void DataDispatcher::Deliver(OutputStream* output, int64_t bytePos, const uint8_t* data, int32_t len,
                             bool hasTime, RefTime time, RefTime mediaClock) {
  if (!output || !ClipToSegment(*output, rate_, bytePos, data, len)) return;
  RefTime delivered = TIME_NONE;
  if (IsSet(time)) {
    const SegmentBounds& bounds = output->GetSegmentBounds();
    const RefTime mapped = timeSupervisor_.MapTime(output->GetStreamKey(), time, mediaClock, output);
    // No state could be made: the payload goes out untimed, it is never compared with the stop time.
    if (IsSet(mapped)) {
      if (IsSet(bounds.stopTime) && mapped > bounds.stopTime) {
        output->DeliverEndOfStream();
        return;
      }
      delivered = ScaleTime(mapped, divisor_);
    }
  }
  output->DeliverData(bytePos, data, static_cast<uint32_t>(len), delivered, hasTime, divisor_);
}

OutputStream* DataDispatcher::AddOutput(const OutputRequest& request, std::unique_ptr<SRStream> entry) {
  if (!detecting_ || !entry) return nullptr;
  SRStream* const registered = entry.get();
  // Taken before the host adopts the entry; made once per output, never per payload.
  std::unique_ptr<VideoStreamHeaders> headers;
  if (IsVideoCutter(request.pinKind)) {
    headers.reset(new (std::nothrow) VideoStreamHeaders);
    if (headers && !StreamHeadersOf(*registered, headers.get())) headers.reset();
  }
  OutputStream* const output = host_->AddOutput(request, std::move(entry));
  if (!output) return nullptr;
  if (headers) output->SetStreamHeaders(*headers);
  try {
    outputs_.push_back({registered, output});
  } catch (const std::bad_alloc&) {
    // The output works all the same; only its first segment's anchor is given up.
  }
  return output;
}

OutputStream* DataDispatcher::FindOutput(const SRStream* entry) const {
  for (const auto& [stream, output] : outputs_) {
    if (stream == entry) return output;
  }
  return nullptr;
}

void DataDispatcher::CommitStreamTimes() {
  Reset();
  SRRoot* root = host_->GetSRRoot();
  if (!root) return;
  for (SRStream* stream : root->GetStreams()) {
    OutputStream* const output = FindOutput(stream);
    if (output)
      output->SetSegmentBounds(
          {stream->SeekStartPosition, stream->SeekStopPosition, stream->SegmentStopTime});
    // The output lets the anchor make the stream's time state when this is the first segment, so that
    // every file gets its anchor and not only those whose streams were mapped during the pre-scan.
    timeSupervisor_.SetStreamTimes(&stream->GetKey(), output, stream->SupervisorTimestamp,
                                   stream->SupervisorOutputTime);
  }
}

}  // namespace DMX
