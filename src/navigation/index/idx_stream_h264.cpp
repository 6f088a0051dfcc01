/*
 * Gathers H.264 frames into GOPs and types their entries by slice. Parameter sets, delimiters and
 * picture-timing messages leave state for the slices that follow: a pending position, the current
 * parameter sets and a duration. The slice that starts a new frame puts that state into a picture,
 * and a further slice of the same frame adds none.
 */
#include "navigation/index/idx_stream_h264.h"

#include <new>

#include "stream_parsing/h264/h264_sei.h"

namespace DMX {

IDXStreamH264::IDXStreamH264(const SPL::StreamKey* key, const SPL_H264::H264StreamDescriptor& descriptor)
    : IDXStreamVideo(key),
      frameDuration_(SPL_H264::H264HdrSeqParSet::GetFrameDuration(descriptor.sps)),
      pictureDuration_(frameDuration_),
      descriptor_(descriptor) {
  slices_.Reset();
}

void IDXStreamH264::Reset() {
  IDXStreamVideo::Reset();
  slices_.Reset();
}

void IDXStreamH264::OnSeqParameterSet(int64_t unitPosition, int64_t, const SPL_H264::H264HdrSeqParSet* sps) {
  NotePending(unitPosition);
  if (!sps) return;
  frameDuration_ = SPL_H264::H264HdrSeqParSet::GetFrameDuration(*sps);
  descriptor_.sps = *sps;
}

void IDXStreamH264::OnPicParameterSet(int64_t unitPosition, int64_t, const SPL_H264::H264HdrPictParSet* pps) {
  NotePending(unitPosition);
  if (pps) descriptor_.pps = *pps;
}

void IDXStreamH264::OnAccessUnitDelimiter(int64_t unitPosition, int64_t, const SPL_H264::H264HdrAccessUD*) {
  NotePending(unitPosition);
}

// A picture-timing message (ISO/IEC 14496-10, D.2.2) stretches the next picture by its pic_struct.
void IDXStreamH264::OnSei(int64_t unitPosition, int64_t, const SPL_H264::H264HdrSEI* sei) {
  if (!sei || !sei->HasPayloadType(static_cast<uint32_t>(SPL_H264::SeiPayloadType::kPicTiming))) return;
  if (sei->pictureTiming.NumClockTS != 0) {
    const double stretched = frameDuration_ * double{sei->pictureTiming.repeatFactor};
    // Converting a double that does not fit into uint32_t is undefined, so the range is tested
    // first; NaN fails the test too. A frame duration of 400000 with a factor of 1.5 gives 600000.
    pictureDuration_ =
        stretched >= 0 && stretched < 4294967295.0 ? static_cast<uint32_t>(stretched) : UINT32_MAX;
  }
  NotePending(unitPosition);
}

void IDXStreamH264::OnSlice(int64_t unitPosition, int64_t, const SPL_H264::H264HdrSlice* slice,
                            SPL::RefTime time) {
  // Slices are dropped until both parameter sets are valid, an IDR slice included.
  if (!slice || !slice->IsValid() || !descriptor_.sps.IsValid() || !descriptor_.pps.IsValid()) return;
  slices_.Update(*slice, descriptor_.sps);
  if (!slices_.IsNewFrame()) {
    // A position noted between two slices of one frame must not become the start of the next
    // picture.
    pending_ = SPL::TIME_NONE;
    return;
  }
  // The old GOP is closed before the IDR picture is added, so that this picture opens the new one.
  // An intra picture that is not IDR stays in the current GOP.
  if (SPL_H264::H264HdrSlice::IsIDR(*slice) && gop_.GetCount() > 0) HandOver();
  auto* picture = new (std::nothrow) Picture(slices_.GetPictureOrderCount(), *slice);
  if (!picture) return;
  picture->pts = time;
  picture->position = TakePending(unitPosition);
  picture->duration = static_cast<int32_t>(pictureDuration_);
  gop_.AddPicture(picture);
  // A stretched duration holds for one picture only.
  pictureDuration_ = frameDuration_;
}

bool IDXStreamH264::EntryTypeOf(const PictureBase& picture, uint32_t* type) const {
  const SPL_H264::H264HdrSlice& s = static_cast<const Picture&>(picture).header;
  using Slice = SPL_H264::H264HdrSlice;
  if (Slice::IsIDR(s)) {
    *type = kEntryIdr;
  } else if (Slice::IsBSlice(s)) {
    *type = kEntryBidirectional;
  } else if (Slice::IsPSlice(s)) {
    *type = kEntryPredicted;
  } else if (Slice::IsISlice(s)) {
    *type = kEntryIntra;
  } else {
    return false;
  }
  return true;
}

}  // namespace DMX
