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

// A GOP begins with the access unit of an intra picture (7.4.1.2.3): its delimiter, parameter sets or SEI,
// else its first slice. Slices that continue the frame before, and whole frames of the GOP before, go.
// Slices are read with the parameter sets known so far and those the payload brings.
uint32_t PinDelivererVideoH264::GopStartIn(const uint8_t* data, uint32_t len) {
  SPL_H264::H264Parser scanner;
  scanner.SetData(data, len);
  SPL_H264::H264HdrSeqParSet sps = sps_;
  SPL_H264::H264HdrPictParSet pps = pps_;
  const uint8_t* opener = nullptr;  // the first unit of the access unit being looked at
  while (const uint8_t* p = scanner.FindNext()) {
    const auto left = static_cast<uint32_t>(data + len - p);
    const uint32_t prefix = p[2] == 1 ? 3 : 4;
    if (left <= prefix) continue;
    const auto type = static_cast<NalUnitType>(p[prefix] & 31);
    switch (type) {
      case NalUnitType::kSequenceParameterSet:
      case NalUnitType::kPictureParameterSet:
      case NalUnitType::kAccessUnitDelimiter:
      case NalUnitType::kSei:
        if (type == NalUnitType::kSequenceParameterSet && scratchSps_.Parse(p, left)) sps = scratchSps_;
        if (type == NalUnitType::kPictureParameterSet && scratchPps_.Parse(p, left)) pps = scratchPps_;
        if (!opener) opener = p;
        break;
      case NalUnitType::kNonIdrSlice:
      case NalUnitType::kIdrSlice: {
        // Without parameter sets no slice can be read: nothing is skipped.
        if (!sps.IsValid() || !pps.IsValid()) return 0;
        SPL_H264::H264HdrSlice slice;
        if (slice.Parse(p, left, sps, pps) && slice.IsValid() && slice.first_mb_in_slice == 0 &&
            SPL_H264::H264HdrSlice::IsIntra(slice)) {
          return static_cast<uint32_t>((opener ? opener : p) - data);
        }
        opener = nullptr;
        break;
      }
      default:
        break;
    }
  }
  // An access unit whose slices lie in a later payload cannot be told: it stays.
  return opener ? static_cast<uint32_t>(opener - data) : len;
}

void PinDelivererVideoH264::ApplyStreamHeaders(const VideoStreamHeaders& headers) {
  if (headers.sps.IsValid()) sps_ = headers.sps;
  if (headers.pps.IsValid()) pps_ = headers.pps;
}

}  // namespace DMX
