#include "demux_engine/endpoints/vc1_endpoint.h"

#include <new>

#include "demux_engine/registry/sr_stream_video.h"

namespace DMX {

namespace {

constexpr EndpointPin kPin{"VC1", OutputPinKind::kVideoVC1};
// The stream declares no rate of its own: a guess that the connect-time analysis replaces.
constexpr uint32_t kGuessedRate = 1000;

}  // namespace

// The frame duration is the sequence layer's (its frame-rate fields, or 25 or 30 Hz by the picture height),
// for the registry as for the time of a first picture.
SPL::Result DVC1Stream::CreateOutput(DataDispatcher* dispatcher,
                                     const SPL_VC1::VC1StreamDescriptor* descriptor) {
  frameDuration_ = descriptor->sequenceLayer.GetFrameDuration();
  std::unique_ptr<SRStreamVC1> entry(new (std::nothrow) SRStreamVC1(GetKey(), kGuessedRate, frameDuration_));
  if (entry) {
    entry->DeclaredByStream = false;
    entry->SequenceLayer = descriptor->sequenceLayer;
    entry->EntryPoint = descriptor->entryPoint;
  }
  return output_.Create(dispatcher, kPin, descriptor, *GetKey(), std::move(entry));
}

bool DVC1Stream::OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
                        uint8_t) {
  EndpointOutput::Claim(info, this, size);
  output_.Deliver(position, data, size, SpanTiming::kEverySpan);
  return true;
}

bool DVC1Stream::DeliverEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) {
  return OnData(event->GetPosition(), event->GetData(), event->GetSize(), info, 0);
}

bool DVC1Stream::OnEntryPoint(SPL::BaseEventParser<SPL_VC1::VC1HdrEntryPoint>* event,
                              SPL::ConsumeInfo* info) {
  return DeliverEvent(event, info);
}

bool DVC1Stream::OnSequenceLayer(SPL::BaseEventParser<SPL_VC1::VC1HdrSequenceLayer>* event,
                                 SPL::ConsumeInfo* info) {
  return DeliverEvent(event, info);
}

bool DVC1Stream::OnPictureLayer(SPL::BaseEventParser<SPL_VC1::VC1HdrPictureLayer>* event,
                                SPL::ConsumeInfo* info) {
  output_.pendingTime += frameDuration_;
  return DeliverEvent(event, info);
}

}  // namespace DMX
