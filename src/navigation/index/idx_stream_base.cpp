/*
 * Turns a gathered GOP into index entries: HandOver times its pictures if the codec wants that,
 * converts them, counts them and empties the GOP.
 */
#include "navigation/index/idx_stream_base.h"

#include <new>

namespace DMX {

void IDXStreamBase::Reset() {
  runningTime_ = 0;
  unitCount_ = 0;
  pending_ = SPL::TIME_NONE;
}

void IDXStreamVideo::HandOver() {
  if (gop_.GetCount() > 0) {
    // The time after the last picture becomes the start of the next GOP.
    if (TimesFromRunningTime()) runningTime_ = gop_.SetRelativeTimes(gop_.GetMinOrder(), runningTime_);
    AddGopEntries(gop_);
    unitCount_ += gop_.GetCount();  // whether or not every picture got an entry
  }
  gop_.Reset();
}

SPL::Result IDXStreamVideo::AddGopEntries(GOPBase& gop) {
  gop.Renumber();
  for (int32_t i = 0; i < gop.GetCount(); ++i) {
    const PictureBase& picture = *gop.At(static_cast<uint32_t>(i));
    uint32_t type = kEntryAudioFrame;
    // Entries made before this picture stay; the pictures after it get none.
    if (!EntryTypeOf(picture, &type)) return SPL::rc::kFalse;
    // Entries follow decode order but carry display ordinals: with 12 units counted before this
    // GOP, rank 2 gives 14.
    const auto index = static_cast<uint32_t>(static_cast<uint64_t>(unitCount_) + picture.index);
    try {
      entries_.emplace_back(picture.time, picture.pts, index, picture.position, type);
    } catch (const std::bad_alloc&) {
      return SPL::rc::kOutOfMemory;
    }
  }
  return SPL::rc::kOk;
}

}  // namespace DMX
