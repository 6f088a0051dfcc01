/*
 * Turns parsed VC-1 headers into pictures for the GOP the base class keeps. Entry points and
 * sequence layers note their packet position for a later picture to take, and a picture gets the
 * frame duration in force when it arrives.
 */
#include "navigation/index/idx_stream_vc1.h"

#include <new>

#include "stream_parsing/vc1/vc1_hdr_sequence_layer.h"

namespace DMX {

void IDXStreamVC1::Reset() {
  IDXStreamVideo::Reset();
  // Numbering restarts at 0, but frameDuration_ keeps its last value for pictures that precede the
  // next sequence layer.
  pictureCounter_ = 0;
}

void IDXStreamVC1::OnVc1EntryPoint(int64_t, int64_t packetPosition, const SPL_VC1::VC1HdrEntryPoint*) {
  NotePending(packetPosition);
}

void IDXStreamVC1::OnVc1SequenceLayer(int64_t, int64_t packetPosition,
                                      const SPL_VC1::VC1HdrSequenceLayer* sequence) {
  NotePending(packetPosition);
  if (sequence) frameDuration_ = sequence->GetFrameDuration();
}

void IDXStreamVC1::OnVc1Picture(int64_t, int64_t packetPosition, const SPL_VC1::VC1HdrPictureLayer* header,
                                SPL::RefTime time) {
  if (!header) return;
  auto* picture = new (std::nothrow) Picture(static_cast<int32_t>(pictureCounter_), *header);
  if (!picture) return;
  // Counted only after the allocation succeeded, so a dropped picture leaves no gap in the
  // numbers.
  ++pictureCounter_;
  picture->position = TakePending(packetPosition);
  picture->pts = time;
  picture->duration = static_cast<int32_t>(frameDuration_);
  gop_.AddPicture(picture);
}

bool IDXStreamVC1::EntryTypeOf(const PictureBase& picture, uint32_t* type) const {
  switch (static_cast<const Picture&>(picture).header.pictureType) {
    case SPL_VC1::VC1PictureType::kI:
      *type = kEntryIntra;
      return true;
    case SPL_VC1::VC1PictureType::kP:
      *type = kEntryPredicted;
      return true;
    case SPL_VC1::VC1PictureType::kB:
    // A BI picture is coded wholly intra, yet it is not entered as kEntryIntra.
    case SPL_VC1::VC1PictureType::kBI:
      *type = kEntryBidirectional;
      return true;
    default:
      return false;
  }
}

}  // namespace DMX
