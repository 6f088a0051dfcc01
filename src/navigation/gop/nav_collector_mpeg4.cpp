#include "navigation/gop/nav_collector_mpeg4.h"

#include <iterator>
#include <new>

#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_plane.h"

namespace DMX {

void NavCollectorMPEG4::ResetState() {
  NavCollectorBase::ResetState();
  lastIncrement_ = SPL::TIME_NONE;
  secondsBase_ = 0;
}

void NavCollectorMPEG4::VisitVideoObjectLayer(int64_t key, UnitOf<SPL_MPEG4::MPEG4HdrVidObjLayer>* unit) {
  NoteAccessUnitStart(key, *unit);
  layer_ = unit->header;
}

// A plane's time is its vop_time_increment within the second that modulo_time_base counts (ISO/IEC
// 14496-2, 6.3.5). Seconds are told from the increments instead: a jump by more than half a second back
// starts a new second, one forward (a B plane displayed before the wrap) goes back to the previous one.
void NavCollectorMPEG4::VisitVideoObjectPlane(int64_t key, UnitOf<SPL_MPEG4::MPEG4HdrVidObjPlane>* unit) {
  const SPL_MPEG4::MPEG4HdrVidObjPlane& plane = unit->header;
  const int64_t increment = static_cast<int32_t>(plane.vopTimeIncrement);
  if (lastIncrement_ == SPL::TIME_NONE) lastIncrement_ = increment;
  const int64_t resolution = layer_.vopTimeIncrementResolution;
  const int64_t jump = increment - lastIncrement_;
  if ((jump < 0 ? -jump : jump) > resolution / 2)
    secondsBase_ += increment < lastIncrement_ ? resolution : -resolution;
  lastIncrement_ = increment;
  const auto order = static_cast<uint32_t>(secondsBase_ + increment + (plane.vopCoded == 0 ? 1 : 0));

  auto* picture = new (std::nothrow) NavPictureMPEG4(plane, order);
  if (!picture) return;
  Place(picture, key, *unit);
  picture->duration = kUnknownDuration;
  gop_->AddPicture(picture);
}

int32_t NavCollectorMPEG4::TicksToDuration(int64_t ticks) const {
  const int64_t resolution = layer_.vopTimeIncrementResolution;
  if (resolution == 0 || ticks <= 0) return kUnknownDuration;
  const int64_t duration = ticks * SPL::kUnitsPerSecond / resolution;
  return duration > 0 && duration <= INT32_MAX ? static_cast<int32_t>(duration) : kUnknownDuration;
}

void NavCollectorMPEG4::AssignDurations() {
  const NavPicturesByOrder& pictures = gop_->ByDisplayOrder();
  if (pictures.empty()) return;
  const int32_t fixed = layer_.fixedVopRate && layer_.fixedVopTimeIncrement != 0
                            ? TicksToDuration(layer_.fixedVopTimeIncrement)
                            : 0;
  int32_t previous = kUnknownDuration;
  for (auto it = pictures.begin(); it != pictures.end(); ++it) {
    const auto next = std::next(it);
    if (next != pictures.end()) {
      previous = TicksToDuration(int64_t{next->first} - it->first);
      it->second->duration = previous;
    } else {
      it->second->duration = fixed ? fixed : previous;
    }
  }
}

}  // namespace DMX
