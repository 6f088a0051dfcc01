#include "demux_engine/endpoints/h264_endpoint.h"

#include <new>

#include "demux_engine/registry/sr_stream_video.h"

namespace DMX {

namespace {

constexpr EndpointPin kPin{"AVC", OutputPinKind::kVideoH264};

}  // namespace

SPL::Result DH264Stream::CreateOutput(DataDispatcher* dispatcher,
                                      const SPL_H264::H264StreamDescriptor* descriptor) {
  sps_ = descriptor->sps;
  frameDuration_ = SPL_H264::H264HdrSeqParSet::GetFrameDuration(sps_);
  std::unique_ptr<SRStream> entry(new (std::nothrow) SRStreamH264(
      GetKey(), SPL_H264::H264HdrSeqParSet::GetBitRate(descriptor->sps), *descriptor));
  return output_.Create(dispatcher, kPin, descriptor, *GetKey(), std::move(entry));
}

// The parameter sets and the frame duration are the stream's: a seek does not change them.
void DH264Stream::Reset() {
  output_.Reset();
  clock_ = 0;
  accumulated_ = 0;
  seenBSlice_ = false;
  slices_.Reset();
}

bool DH264Stream::OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
                         uint8_t) {
  EndpointOutput::Claim(info, this, size);
  output_.Deliver(position, data, size, SpanTiming::kFirstOnly);
  return true;
}

bool DH264Stream::DeliverEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) {
  return OnData(event->GetPosition(), event->GetData(), event->GetSize(), info, 0);
}

bool DH264Stream::OnSeqParSet(SPL::BaseEventParser<SPL_H264::H264HdrSeqParSet>* event,
                              SPL::ConsumeInfo* info) {
  sps_ = *event->header;
  frameDuration_ = SPL_H264::H264HdrSeqParSet::GetFrameDuration(sps_);
  return DeliverEvent(event, info);
}

bool DH264Stream::OnPictParSet(SPL::BaseEventParser<SPL_H264::H264HdrPictParSet>* event,
                               SPL::ConsumeInfo* info) {
  return DeliverEvent(event, info);
}

// Each new frame adds its duration. Until a B slice has been met every frame is stamped with the clock
// after its own duration; from then on only intra frames are, since the frames between them are reordered
// and their durations are carried until the next one. A frame that is not stamped goes out, when it is the
// first after a reset, at the clock's running count.
bool DH264Stream::OnSlice(SPL::BaseEventParser<SPL_H264::H264HdrSlice>* event, SPL::ConsumeInfo* info) {
  const SPL_H264::H264HdrSlice& slice = *event->header;
  slices_.Update(slice, sps_);
  if (slices_.IsNewFrame()) {
    if (SPL_H264::H264HdrSlice::IsBSlice(slice)) seenBSlice_ = true;
    accumulated_ += frameDuration_;
    output_.pendingTime = clock_ + accumulated_;
    if (SPL_H264::H264HdrSlice::IsISlice(slice) || !seenBSlice_) {
      clock_ += accumulated_;
      accumulated_ = 0;
      output_.pendingTime = clock_;
    }
  }
  return DeliverEvent(event, info);
}

}  // namespace DMX
