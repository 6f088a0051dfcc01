/*
 * Collects H.264 pictures from units visited in key order. Delimiters, parameter sets and SEI
 * messages note where an access unit starts, and the slice visit uses that position when the slice
 * tracker reports a new frame. The sequence parameter set in force feeds the tracker, so it has to
 * come from the constructor or from a unit visited before the slices that need it.
 */
#include "navigation/gop/nav_collector_h264.h"

#include <new>

#include "stream_parsing/h264/h264_nal_unit.h"
#include "stream_parsing/h264/h264_sei.h"

namespace DMX {

NavCollectorH264::NavCollectorH264(NavGopBase* gop, const SPL_H264::H264HdrSeqParSet& sps,
                                   const SPL_H264::H264HdrPictParSet& pps)
    : NavCollectorBase(gop),
      sps_(sps),
      pps_(pps),
      frameDuration_(SPL_H264::H264HdrSeqParSet::GetFrameDuration(sps)),
      pictureDuration_(frameDuration_) {}

void NavCollectorH264::ResetState() {
  NavCollectorBase::ResetState();
  slices_.Reset();
  pictureDuration_ = frameDuration_;
}

void NavCollectorH264::VisitSeqParameterSet(int64_t key, UnitOf<SPL_H264::H264HdrSeqParSet>* unit) {
  NoteAccessUnitStart(key, *unit);
  sps_ = unit->header;
  frameDuration_ = SPL_H264::H264HdrSeqParSet::GetFrameDuration(sps_);
}

void NavCollectorH264::VisitPicParameterSet(int64_t key, UnitOf<SPL_H264::H264HdrPictParSet>* unit) {
  NoteAccessUnitStart(key, *unit);
}

void NavCollectorH264::VisitAccessUnitDelimiter(int64_t key, UnitOf<SPL_H264::H264HdrAccessUD>* unit) {
  NoteAccessUnitStart(key, *unit);
}

// A picture-timing message (ISO/IEC 14496-10, D.2.2) stretches the next picture by its pic_struct: 1.5
// frame periods for a repeated field, 2 or 3 for frame doubling and tripling.
void NavCollectorH264::VisitSei(int64_t key, UnitOf<SPL_H264::H264HdrSEI>* unit) {
  NoteAccessUnitStart(key, *unit);
  const SPL_H264::H264HdrSEI& sei = unit->header;
  if (sei.HasPayloadType(static_cast<uint32_t>(SPL_H264::SeiPayloadType::kPicTiming)) &&
      sei.pictureTiming.NumClockTS != 0) {
    const double stretched = frameDuration_ * double{sei.pictureTiming.repeatFactor};
    // Converting a double beyond the range of uint32_t is undefined, so the bounds are tested
    // first. A frame duration of 400000 with a factor of 1.5 gives 600000.
    pictureDuration_ =
        stretched >= 0 && stretched < 4294967295.0 ? static_cast<uint32_t>(stretched) : UINT32_MAX;
  }
}

void NavCollectorH264::VisitSlice(int64_t key, UnitOf<SPL_H264::H264HdrSlice>* unit) {
  if (!sps_.IsValid()) return;
  slices_.Update(unit->header, sps_);
  if (!slices_.IsNewFrame()) {
    // This slice belongs to a frame already made, so a start noted just before it must not become
    // the restart position of the next frame.
    DropPending();
    return;
  }
  auto* picture = new (std::nothrow) NavPictureH264(unit->header, slices_.GetPictureOrderCount());
  if (!picture) return;
  Place(picture, key, *unit);
  picture->duration = static_cast<int32_t>(pictureDuration_);
  gop_->AddPicture(picture);
  // The stretch holds for one picture; without this a following picture that has no timing message
  // would inherit it.
  pictureDuration_ = frameDuration_;
}

}  // namespace DMX
