#include "demux_engine/endpoints/ves_endpoint.h"

#include <new>

#include "demux_engine/registry/sr_stream_video.h"

namespace DMX {

namespace {

constexpr EndpointPin kPin{"VES", OutputPinKind::kVideoMPEG};

// A frame duration of the 32 bits that media types and the registry keep.
int32_t FrameDurationOf(const SPL_VES::VESSeqHdr& header) {
  return static_cast<int32_t>(header.frameDuration);
}

}  // namespace

SPL::Result DVESStream::CreateOutput(DataDispatcher* dispatcher,
                                     const SPL_VES::VESStreamDetector* descriptor) {
  frameDuration_ = FrameDurationOf(descriptor->sequenceHeader);
  std::unique_ptr<SRStream> entry(new (std::nothrow) SRStreamVES(
      GetKey(), descriptor->sequenceHeader.bitRate, static_cast<uint32_t>(frameDuration_), *descriptor));
  return output_.Create(dispatcher, kPin, descriptor, *GetKey(), std::move(entry));
}

void DVESStream::Reset() {
  output_.Reset();
  clock_ = 0;
  accumulated_ = 0;
  pictureDuration_ = frameDuration_;
  progressiveSequence_ = false;
}

bool DVESStream::OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
                        uint8_t) {
  EndpointOutput::Claim(info, this, size);
  output_.Deliver(position, data, size, SpanTiming::kFirstOnly);
  return true;
}

bool DVESStream::DeliverEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) {
  return OnData(event->GetPosition(), event->GetData(), event->GetSize(), info, 0);
}

bool DVESStream::OnSeqHdr(SPL::BaseEventParser<SPL_VES::VESSeqHdr>* event, SPL::ConsumeInfo* info) {
  VESStream::OnSeqHdr(event, info);
  sequence_ = *event->header;
  frameDuration_ = FrameDurationOf(sequence_);
  return DeliverEvent(event, info);
}

// The extension's frame-rate factor gives the frame duration of an MPEG-2 sequence (13818-2, 6.3.5).
bool DVESStream::OnSeqExt(SPL::BaseEventParser<SPL_VES::VESSeqExt>* event, SPL::ConsumeInfo* info) {
  VESStream::OnSeqExt(event, info);
  progressiveSequence_ = event->header->progressive_sequence != 0;
  sequence_.ApplyExtension(*event->header);
  if (sequence_.IsValid()) frameDuration_ = FrameDurationOf(sequence_);
  return true;
}

// The clock counts the durations of the pictures in stream order. An I picture with temporal_reference 1 or
// 2 is displayed after that many B pictures that follow it (ISO/IEC 13818-2, 6.3.9), so its time includes
// their durations and the pictures after it start that much earlier.
bool DVESStream::OnPictureHdr(SPL::BaseEventParser<SPL_VES::VESPictureHdr>* event, SPL::ConsumeInfo* info) {
  VESStream::OnPictureHdr(event, info);
  const SPL_VES::VESPictureHdr& picture = *event->header;
  accumulated_ += pictureDuration_;
  output_.pendingTime = clock_ + accumulated_;
  if (picture.pictureType == static_cast<uint32_t>(SPL_VES::PictureType::kI)) {
    const uint16_t tr = picture.temporal_reference;
    const SPL::RefTime reorder = tr == 1 || tr == 2 ? SPL::RefTime{tr} * frameDuration_ : 0;
    clock_ += accumulated_ + reorder;
    accumulated_ = -reorder;
    output_.pendingTime = clock_;
  }
  pictureDuration_ = frameDuration_;
  return DeliverEvent(event, info);
}

// A progressive frame that repeats its first field lasts three fields, or in a progressive sequence two or
// three frames (ISO/IEC 13818-2, 6.3.10).
bool DVESStream::OnPictureCodingExt(SPL::BaseEventParser<SPL_VES::VESPictureCodingExt>* event,
                                    SPL::ConsumeInfo*) {
  const SPL_VES::VESPictureCodingExt& ext = *event->header;
  pictureDuration_ = frameDuration_;
  if (ext.progressive_frame && ext.repeat_first_field) {
    if (progressiveSequence_) {
      pictureDuration_ = ext.top_field_first ? 3 * frameDuration_ : 2 * frameDuration_;
    } else {
      pictureDuration_ = static_cast<int32_t>(frameDuration_ * 3LL / 2);
    }
  }
  return true;
}

}  // namespace DMX
