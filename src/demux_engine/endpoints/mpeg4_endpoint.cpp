#include "demux_engine/endpoints/mpeg4_endpoint.h"

#include <new>

#include "demux_engine/registry/sr_stream_video.h"
#include "stream_parsing/core/base_parser.h"
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_layer.h"

namespace DMX {

namespace {

constexpr EndpointPin kPin{"MPEG4", OutputPinKind::kVideoMPEG4};
// The stream declares no rate of its own: a guess that the connect-time analysis replaces.
constexpr uint32_t kGuessedRate = 1000;

}  // namespace

SPL::Result DMPEG4Stream::CreateOutput(DataDispatcher* dispatcher,
                                       const SPL_MPEG4::MPEG4StreamDescriptor* descriptor) {
  std::unique_ptr<SRStream> entry(new (std::nothrow) SRStreamMPEG4(GetKey(), kGuessedRate, *descriptor));
  if (entry) entry->DeclaredByStream = false;
  return output_.Create(dispatcher, kPin, descriptor, *GetKey(), std::move(entry));
}

void DMPEG4Stream::Reset() {
  output_.Reset();
  claiming_ = false;
  heldData_ = nullptr;
  heldSize_ = 0;
}

bool DMPEG4Stream::OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) {
  // Units that the final pass finds in the held-back bytes go out with them.
  if (claiming_) {
    info->consumed = 0;
    return true;
  }
  return Take(event->GetPosition(), event->GetData(), event->GetSize(), info, true);
}

bool DMPEG4Stream::OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
                          uint8_t) {
  return Take(position, data, size, info, false);
}

// The spans are cut before every video object layer start code, so that a new layer always opens a sample.
// A start code counts where more than kHeldBack bytes follow its first byte; the unit an event starts with
// was parsed by the header stage already.
bool DMPEG4Stream::Take(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
                        bool startsWithUnit) {
  claiming_ = true;
  const uint32_t deliverable = size > kHeldBack ? size - kHeldBack : 0;
  uint32_t from = 0;
  const uint8_t* const end = data + deliverable + 2;  // a prefix whose 00 00 lies before deliverable
  for (const uint8_t* p = data + (startsWithUnit ? 1 : 0);
       deliverable != 0 && (p = SPL::BaseParser::FindStartCodePrefix(p, end)) != nullptr; p += 3) {
    if (!SPL_MPEG4::MPEG4HdrVidObjLayer::IsStartCode(p)) continue;
    const auto at = static_cast<uint32_t>(p - data);
    output_.Deliver(position + from, data + from, at - from, SpanTiming::kFirstOnly);
    from = at;
    // The header stage keeps the layer when it parses; its event is not needed.
    if (headerStage_) headerStage_->Consume(position + at, p, size - at);
  }
  output_.Deliver(position + from, data + from, deliverable - from, SpanTiming::kFirstOnly);
  heldPosition_ = position + deliverable;
  heldData_ = data + deliverable;
  heldSize_ = size - deliverable;
  EndpointOutput::Claim(info, this, deliverable);
  return true;
}

void DMPEG4Stream::Drain() {
  if (heldSize_ != 0) output_.Deliver(heldPosition_, heldData_, heldSize_, SpanTiming::kFirstOnly);
  heldData_ = nullptr;
  heldSize_ = 0;
}

}  // namespace DMX
