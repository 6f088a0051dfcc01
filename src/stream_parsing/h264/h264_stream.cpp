/*
 * Routes an event to the handler for its header type. Each default handler pairs the event with
 * its state value and leaves the rest to Announce, which sets the state first and then fills in
 * info.
 */
#include "stream_parsing/h264/h264_stream.h"

namespace SPL_H264 {

// The handlers are virtual, so an override decides the result. An event of no listed type gives
// false and leaves info untouched.
bool H264Stream::OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) {
  if (auto* e = event->As<H264HdrSeqParSet>()) return OnSeqParSet(e, info);
  if (auto* e = event->As<H264HdrPictParSet>()) return OnPictParSet(e, info);
  if (auto* e = event->As<H264HdrSEI>()) return OnSEI(e, info);
  if (auto* e = event->As<H264HdrSlice>()) return OnSlice(e, info);
  if (auto* e = event->As<H264HdrAccessUD>()) return OnAccessUD(e, info);
  if (auto* e = event->As<H264HdrFiller>()) return OnFiller(e, info);
  return false;
}

// Announce writes through info, which must not be null. An override that bypasses this default has
// to set the state and info->consumed itself.
bool H264Stream::OnSeqParSet(SPL::BaseEventParser<H264HdrSeqParSet>* event, SPL::ConsumeInfo* info) {
  return Announce(E_H264StreamState::kSeqParSet, event, info);
}
bool H264Stream::OnPictParSet(SPL::BaseEventParser<H264HdrPictParSet>* event, SPL::ConsumeInfo* info) {
  return Announce(E_H264StreamState::kPictParSet, event, info);
}
bool H264Stream::OnSEI(SPL::BaseEventParser<H264HdrSEI>* event, SPL::ConsumeInfo* info) {
  return Announce(E_H264StreamState::kSEI, event, info);
}
bool H264Stream::OnSlice(SPL::BaseEventParser<H264HdrSlice>* event, SPL::ConsumeInfo* info) {
  return Announce(E_H264StreamState::kSlice, event, info);
}
bool H264Stream::OnAccessUD(SPL::BaseEventParser<H264HdrAccessUD>* event, SPL::ConsumeInfo* info) {
  return Announce(E_H264StreamState::kAccessUD, event, info);
}
bool H264Stream::OnFiller(SPL::BaseEventParser<H264HdrFiller>* event, SPL::ConsumeInfo* info) {
  return Announce(E_H264StreamState::kFiller, event, info);
}

}  // namespace SPL_H264
