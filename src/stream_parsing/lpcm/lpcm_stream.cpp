#include "stream_parsing/lpcm/lpcm_stream.h"

namespace SPL_LPCM {

// The header follows the substream id at the start of a packet's payload; it is parsed from its six
// bytes, never from fewer, and never from a continuation chunk, whose first bytes are samples.
bool LPCMStream::Process(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity,
                         uint8_t unitStart) {
  if (!unitStart || size < kSubstreamHeaderSize) return false;
  if (!header_.Parse(data + 1, size - 1)) return false;
  event_.Set(position, data, size, discontinuity);
  OnHeader(&event_, nullptr);
  return true;
}

bool LPCMStream::OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) {
  if (const auto* header = event->As<LPCMHdr>()) return OnHeader(header, info);
  return false;
}

bool LPCMStream::OnHeader(const SPL::BaseEventParser<LPCMHdr>* event, SPL::ConsumeInfo* /*info*/) {
  SetState(E_LPCMStreamState::kHeader, event);
  return true;
}

}  // namespace SPL_LPCM
