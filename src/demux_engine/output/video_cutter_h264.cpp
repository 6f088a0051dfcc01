// H.264 cutting (ISO/IEC 14496-10, Annex B): every slice NAL unit read with the current parameter sets cuts
// a unit; the slice state tells the first slice of a picture (7.4.1.2.4), which alone takes a time.
#include "demux_engine/output/video_cutters.h"
#include "stream_parsing/h264/h264_nal_unit.h"

namespace DMX {

using SPL_H264::NalUnitType;

void PinDelivererVideoH264::BeginScan(const uint8_t* data, uint32_t len) {
  scanner_.SetData(data, len);
  end_ = data + len;
}

const uint8_t* PinDelivererVideoH264::NextPicture(bool*) {
  while (const uint8_t* p = scanner_.FindNext()) {
    const auto left = static_cast<uint32_t>(end_ - p);
    const uint32_t prefix = p[2] == 1 ? 3 : 4;
    if (left <= prefix) continue;
    switch (static_cast<NalUnitType>(p[prefix] & 31)) {
      case NalUnitType::kSequenceParameterSet:
        if (scratchSps_.Parse(p, left)) sps_ = scratchSps_;
        break;
      case NalUnitType::kPictureParameterSet:
        if (scratchPps_.Parse(p, left)) pps_ = scratchPps_;
        break;
      case NalUnitType::kNonIdrSlice:
      case NalUnitType::kIdrSlice:
        if (sps_.IsValid() && pps_.IsValid() && slice_.Parse(p, left, sps_, pps_) && slice_.IsValid())
          return p;
        break;
      default:
        break;
    }
  }
  return nullptr;
}

// A slice at the window's start owes nothing once the first picture has taken its time.
bool PinDelivererVideoH264::SkipsStartWithoutTime() const {
  return !StartNeedsTime() && !TakeTimeFromQueuePending();
}

bool PinDelivererVideoH264::TakesTime() {
  sliceState_.Update(slice_, sps_);
  return sliceState_.IsNewFrame();
}

void PinDelivererVideoH264::ResetParser() { sliceState_.Reset(); }

void PinDelivererVideoH264::ApplyStreamHeaders(const VideoStreamHeaders& headers) {
  if (headers.sps.IsValid()) sps_ = headers.sps;
  if (headers.pps.IsValid()) pps_ = headers.pps;
}

}  // namespace DMX
