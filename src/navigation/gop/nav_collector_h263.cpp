#include "navigation/gop/nav_collector_h263.h"

#include <new>

#include "stream_parsing/h263/h263_hdr_picture.h"

namespace DMX {

void NavCollectorH263::ResetState() {
  NavCollectorBase::ResetState();
  lastReference_ = -1;
  wraps_ = 0;
}

// TR counts the picture clock modulo 256 (ITU-T H.263, 5.1.2) and only grows in decode order, B pictures
// of version 2 aside, which lie a few periods back: a drop by more than half the range is a wrap.
void NavCollectorH263::VisitH263Picture(int64_t key, UnitOf<SPL_H263::H263HdrPicture>* unit) {
  const int32_t reference = unit->header.TR;
  if (lastReference_ >= 0 && lastReference_ - reference > 128) wraps_ += 256;
  if (lastReference_ >= 0 && reference - lastReference_ > 128) wraps_ -= 256;
  lastReference_ = reference;

  auto* picture = new (std::nothrow)
      NavPictureH263(unit->header, static_cast<uint32_t>(wraps_ + reference));  // low 32 bits
  if (!picture) return;
  picture->duration = static_cast<int32_t>(unit->header.GetFrameDuration());
  Place(picture, key, *unit);
  gop_->AddPicture(picture);
}

}  // namespace DMX
