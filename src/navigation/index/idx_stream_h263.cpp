#include "navigation/index/idx_stream_h263.h"

#include <new>

namespace DMX {

void IDXStreamH263::Reset() {
  IDXStreamVideo::Reset();
  lastReference_ = -1;
  wraps_ = 0;
}

// TR counts the picture clock modulo 256 (ITU-T H.263, 5.1.2) and grows in decode order but for B pictures,
// which lie a few periods back: a drop by more than half the range is a wrap. Numbering by the unwrapped
// reference keeps every picture of a long GOP, and B pictures, under a number of their own.
void IDXStreamH263::OnH263Picture(int64_t unitPosition, int64_t, const SPL_H263::H263HdrPicture* header,
                                  SPL::RefTime time) {
  const bool valid = header && header->IsValid();
  if (!valid || header->pictureType == SPL_H263::H263PictureType::kI) {
    HandOver();
    lastReference_ = -1;
    wraps_ = 0;
  }
  if (!valid) return;
  const int32_t reference = header->TR;
  if (lastReference_ >= 0 && lastReference_ - reference > 128) wraps_ += 256;
  if (lastReference_ >= 0 && reference - lastReference_ > 128) wraps_ -= 256;
  lastReference_ = reference;

  auto* picture = new (std::nothrow) Picture(wraps_ + reference, *header);
  if (!picture) return;
  picture->pts = time;
  picture->duration = static_cast<int32_t>(header->GetFrameDuration());
  picture->position = unitPosition;
  gop_.AddPicture(picture);
}

// I and EI pictures start a decode; P, EP and the P part of an improved PB frame predict forward; B
// pictures both ways. A picture of unknown type has no code of its own.
bool IDXStreamH263::EntryTypeOf(const PictureBase& picture, uint32_t* type) const {
  using T = SPL_H263::H263PictureType;
  switch (static_cast<const Picture&>(picture).header.pictureType) {
    case T::kI:
    case T::kEI:
      *type = kEntryIntra;
      break;
    case T::kP:
    case T::kEP:
    case T::kImprovedPB:
      *type = kEntryPredicted;
      break;
    case T::kB:
      *type = kEntryBidirectional;
      break;
    default:
      *type = kEntryAudioFrame;
      break;
  }
  return true;
}

}  // namespace DMX
