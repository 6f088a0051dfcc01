/*
 * Routes each parsed header event to the virtual handler for its header type. The default handlers
 * differ only in the state value they hand to Publish, which records state and event together and
 * reports the event as taken. An override therefore replaces the publishing as well, unless it
 * calls Publish or the base handler itself.
 */
#include "stream_parsing/mpeg_video/ves_stream.h"

namespace SPL_VES {

// The casts are tried in turn and the first that succeeds decides the result; when none does, info
// is left untouched.
bool VESStream::OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) {
  if (auto* e = event->As<VESSeqHdr>()) return OnSeqHdr(e, info);
  if (auto* e = event->As<VESSeqExt>()) return OnSeqExt(e, info);
  if (auto* e = event->As<VESGop>()) return OnGop(e, info);
  if (auto* e = event->As<VESPictureHdr>()) return OnPictureHdr(e, info);
  if (auto* e = event->As<VESPictureCodingExt>()) return OnPictureCodingExt(e, info);
  if (auto* e = event->As<VESHdrSeqDisplayExt>()) return OnSeqDisplayExt(e, info);
  if (auto* e = event->As<VESHdrUserData>()) return OnUserData(e, info);
  return false;
}

bool VESStream::Publish(E_VESStreamState state, SPL::BaseEvent* event, SPL::ConsumeInfo* info) {
  SetState(state, event);
  // One byte, not the whole unit: a search resumed there is past the first zero of this start code
  // and cannot match it again, yet still sees whatever follows.
  info->consumed = 1;
  return true;
}

bool VESStream::OnSeqHdr(SPL::BaseEventParser<VESSeqHdr>* event, SPL::ConsumeInfo* info) {
  return Publish(E_VESStreamState::kSequenceHeader, event, info);
}
bool VESStream::OnSeqExt(SPL::BaseEventParser<VESSeqExt>* event, SPL::ConsumeInfo* info) {
  return Publish(E_VESStreamState::kSequenceExtension, event, info);
}
bool VESStream::OnGop(SPL::BaseEventParser<VESGop>* event, SPL::ConsumeInfo* info) {
  return Publish(E_VESStreamState::kGop, event, info);
}
bool VESStream::OnPictureHdr(SPL::BaseEventParser<VESPictureHdr>* event, SPL::ConsumeInfo* info) {
  return Publish(E_VESStreamState::kPictureHeader, event, info);
}
bool VESStream::OnPictureCodingExt(SPL::BaseEventParser<VESPictureCodingExt>* event, SPL::ConsumeInfo* info) {
  return Publish(E_VESStreamState::kPictureCodingExtension, event, info);
}
bool VESStream::OnSeqDisplayExt(SPL::BaseEventParser<VESHdrSeqDisplayExt>* event, SPL::ConsumeInfo* info) {
  return Publish(E_VESStreamState::kSequenceDisplayExtension, event, info);
}
bool VESStream::OnUserData(SPL::BaseEventParser<VESHdrUserData>* event, SPL::ConsumeInfo* info) {
  return Publish(E_VESStreamState::kUserData, event, info);
}

}  // namespace SPL_VES
