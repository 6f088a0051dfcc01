/*
 * Registers a raw H.263 stream's output under the stream's own key, then delivers from the first
 * picture event onward, with events and later spans sharing the path through OnData.
 */
#include "demux_engine/endpoints/h263_endpoint.h"

#include <new>

#include "demux_engine/registry/sr_stream_video.h"

namespace DMX {

namespace {

constexpr EndpointPin kPin{"H263", OutputPinKind::kSimple};
// The stream declares no rate of its own: a guess that the connect-time analysis replaces.
constexpr uint32_t kGuessedRate = 1000;

}  // namespace

SPL::Result DStreamH263::CreateOutput(DataDispatcher* dispatcher,
                                      const SPL_H263::H263StreamDescriptor* descriptor) {
  std::unique_ptr<SRStream> entry(new (std::nothrow) SRStreamH263(GetKey(), kGuessedRate, *descriptor));
  // Must precede the move below, which empties entry; the test covers a failed allocation, which
  // Create then reports as kOutOfMemory.
  if (entry) entry->DeclaredByStream = false;
  return output_.Create(dispatcher, kPin, descriptor, *GetKey(), std::move(entry));
}

bool DStreamH263::OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) {
  return OnData(event->GetPosition(), event->GetData(), event->GetSize(), info, event->GetFlag());
}

bool DStreamH263::OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
                         uint8_t) {
  EndpointOutput::Claim(info, this, size);
  // Of three spans after a reset, the first goes out flagged with time 0 and the other two without
  // the time flag.
  output_.Deliver(position, data, size, SpanTiming::kFirstOnly);
  return true;
}

}  // namespace DMX
