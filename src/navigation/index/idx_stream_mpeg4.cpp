#include "navigation/index/idx_stream_mpeg4.h"

#include <new>

namespace DMX {

IDXStreamMPEG4::IDXStreamMPEG4(const SPL::StreamKey* key, const SPL_MPEG4::MPEG4StreamDescriptor& descriptor)
    : IDXStreamVideo(key),
      descriptor_(descriptor),
      resolution_(descriptor.videoObjectLayer.vopTimeIncrementResolution) {}

void IDXStreamMPEG4::Reset() {
  IDXStreamVideo::Reset();
  secondsBase_ = 0;
  lastIncrement_ = SPL::TIME_NONE;
}

void IDXStreamMPEG4::OnVideoObjectLayer(int64_t, int64_t packetPosition,
                                        const SPL_MPEG4::MPEG4HdrVidObjLayer* layer) {
  NotePending(packetPosition);
  if (layer) resolution_ = layer->vopTimeIncrementResolution;
}

void IDXStreamMPEG4::NoteFirstPosition(int64_t, int64_t packetPosition) { NotePending(packetPosition); }

// vop_time_increment counts ticks within the second that modulo_time_base has reached (ISO/IEC 14496-2,
// 6.3.5). The seconds are followed by the increment's jumps: one down by more than half a second is the
// next second, one up by as much a B-VOP of the second before.
void IDXStreamMPEG4::OnVideoObjectPlane(int64_t unitPosition, int64_t,
                                        const SPL_MPEG4::MPEG4HdrVidObjPlane* vop, SPL::RefTime time) {
  const bool valid = vop && vop->IsValid();
  if (!valid || vop->vopCodingType == static_cast<uint8_t>(SPL_MPEG4::MPEG4VopType::kI)) HandOver();
  if (!valid) return;

  const int64_t increment = static_cast<int32_t>(vop->vopTimeIncrement);
  const int64_t resolution = resolution_;
  if (lastIncrement_ == SPL::TIME_NONE) lastIncrement_ = increment;
  // Without a video object layer there is no clock: the pictures stay untimed and the seconds unknown.
  if (resolution != 0) {
    const int64_t jump = increment - lastIncrement_;
    if ((jump < 0 ? -jump : jump) > resolution / 2)
      secondsBase_ += increment < lastIncrement_ ? resolution : -resolution;
  }
  lastIncrement_ = increment;
  const int64_t ticks = secondsBase_ + increment;
  const SPL::RefTime vopTime =
      resolution != 0 ? static_cast<int64_t>(static_cast<uint64_t>(ticks) * uint64_t{10'000'000}) / resolution
                      : SPL::TIME_NONE;

  auto* picture = new (std::nothrow) Picture(static_cast<int32_t>(static_cast<uint32_t>(ticks)), *vop);
  if (!picture) return;
  picture->position = TakePending(unitPosition);
  picture->time = vopTime;
  picture->pts = time;
  gop_.AddPicture(picture);
}

// The hand-over that an invalid VOP makes.
void IDXStreamMPEG4::Flush() {
  const SPL_MPEG4::MPEG4HdrVidObjPlane none;
  OnVideoObjectPlane(0, 0, &none, SPL::TIME_NONE);
}

bool IDXStreamMPEG4::EntryTypeOf(const PictureBase& picture, uint32_t* type) const {
  switch (static_cast<SPL_MPEG4::MPEG4VopType>(static_cast<const Picture&>(picture).header.vopCodingType)) {
    case SPL_MPEG4::MPEG4VopType::kI:
      *type = kEntryIntra;
      return true;
    case SPL_MPEG4::MPEG4VopType::kP:
      *type = kEntryPredicted;
      return true;
    case SPL_MPEG4::MPEG4VopType::kB:
      *type = kEntryBidirectional;
      return true;
    default:
      return false;  // sprite VOPs have no entry type
  }
}

}  // namespace DMX
