/*
 * Turns each ADTS header event into a state change and reports the frame's full length as
 * consumed; other events return false.
 */
#include "stream_parsing/aac/aac_stream.h"

namespace SPL_AAC {

bool AACStream::OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) {
  if (const auto* header = event->As<AACHdr>()) return OnHeader(header, info);
  return false;
}

bool AACStream::OnHeader(const SPL::BaseEventParser<AACHdr>* event, SPL::ConsumeInfo* info) {
  SetState(E_AACStreamState::kHeader, event);
  info->consumed = event->header->frameLength;
  return true;
}

}  // namespace SPL_AAC
