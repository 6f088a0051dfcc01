/*
 * Carries a raw audio stream to its single output: after CreateOutput, the first parsed frame
 * enters through OnEvent, which forwards to OnData, and the claim made there brings later spans to
 * OnData directly.
 */
#include "demux_engine/endpoints/audio_endpoints.h"

#include <new>

#include "demux_engine/registry/sr_stream_audio.h"

namespace DMX {

template <class Traits>
SPL::Result DAudioEndpoint<Traits>::CreateOutput(DataDispatcher* dispatcher,
                                                 const typename Traits::Descriptor* descriptor) {
  // The entry's key is a cleared one, which is the endpoint's own.
  const SPL::StreamKey key;
  std::unique_ptr<SRStream> entry(new (std::nothrow) SRStreamAudio(&key, Traits::DeclaredRate(*descriptor)));
  return output_.Create(dispatcher, Traits::kPin, descriptor, key, std::move(entry));
}

template <class Traits>
bool DAudioEndpoint<Traits>::OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) {
  return OnData(event->GetPosition(), event->GetData(), event->GetSize(), info, 0);
}

template <class Traits>
bool DAudioEndpoint<Traits>::OnData(int64_t position, const uint8_t* data, uint32_t size,
                                    SPL::ConsumeInfo* info, uint8_t) {
  EndpointOutput::Claim(info, this, size);
  output_.Deliver(position, data, size, SpanTiming::kEverySpan);
  return true;
}

// The member bodies are visible only here, so a further traits type needs an instantiation here to
// match its extern declaration in the header, or its users will not link.
template class DAudioEndpoint<MPEGAudioEndpointTraits>;
template class DAudioEndpoint<AC3EndpointTraits>;
template class DAudioEndpoint<AACEndpointTraits>;

}  // namespace DMX
