/*
 * Turns parsed header events into the current state of the stream. OnEvent finds out which header
 * type an event carries and calls the handler for it; by default the handler passes the event to
 * Publish with its own state value. The handlers are virtual, so a derived stream can act on one
 * header type and leave the dispatch as it is.
 */
#include "stream_parsing/mpeg4_video/mpeg4_stream.h"

namespace SPL_MPEG4 {

bool MPEG4Stream::Publish(E_MPEG4StreamState state, const SPL::BaseEvent* event, SPL::ConsumeInfo* info) {
  SetState(state, event);
  // One byte is enough to get past this unit: a scan that goes on from the next byte sees 00 01
  // and the code, which does not match 00 00 01 again.
  info->consumed = 1;
  return true;
}

// An override that does not go through Publish has to set the state and info->consumed itself.
bool MPEG4Stream::OnUD(SPL::BaseEventParser<MPEG4HdrUD>* event, SPL::ConsumeInfo* info) {
  return Publish(E_MPEG4StreamState::kUserData, event, info);
}
bool MPEG4Stream::OnGOV(SPL::BaseEventParser<MPEG4HdrGOV>* event, SPL::ConsumeInfo* info) {
  return Publish(E_MPEG4StreamState::kGroupOfVop, event, info);
}
bool MPEG4Stream::OnVidObj(SPL::BaseEventParser<MPEG4HdrVidObj>* event, SPL::ConsumeInfo* info) {
  return Publish(E_MPEG4StreamState::kVideoObject, event, info);
}
bool MPEG4Stream::OnVidObjLayer(SPL::BaseEventParser<MPEG4HdrVidObjLayer>* event, SPL::ConsumeInfo* info) {
  return Publish(E_MPEG4StreamState::kVideoObjectLayer, event, info);
}
bool MPEG4Stream::OnVidObjPlane(SPL::BaseEventParser<MPEG4HdrVidObjPlane>* event, SPL::ConsumeInfo* info) {
  return Publish(E_MPEG4StreamState::kVideoObjectPlane, event, info);
}
bool MPEG4Stream::OnVisObjStart(SPL::BaseEventParser<MPEG4HdrVisObjStart>* event, SPL::ConsumeInfo* info) {
  return Publish(E_MPEG4StreamState::kVisualObject, event, info);
}
bool MPEG4Stream::OnVisObjSeqStart(SPL::BaseEventParser<MPEG4HdrVisObjSeqStart>* event,
                                   SPL::ConsumeInfo* info) {
  return Publish(E_MPEG4StreamState::kVisualObjectSequence, event, info);
}

bool MPEG4Stream::OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) {
  if (auto* e = event->As<MPEG4HdrUD>()) return OnUD(e, info);
  if (auto* e = event->As<MPEG4HdrGOV>()) return OnGOV(e, info);
  if (auto* e = event->As<MPEG4HdrVidObj>()) return OnVidObj(e, info);
  if (auto* e = event->As<MPEG4HdrVidObjLayer>()) return OnVidObjLayer(e, info);
  if (auto* e = event->As<MPEG4HdrVidObjPlane>()) return OnVidObjPlane(e, info);
  if (auto* e = event->As<MPEG4HdrVisObjStart>()) return OnVisObjStart(e, info);
  if (auto* e = event->As<MPEG4HdrVisObjSeqStart>()) return OnVisObjSeqStart(e, info);
  // An event of another type leaves both the state and info untouched.
  return false;
}

}  // namespace SPL_MPEG4
