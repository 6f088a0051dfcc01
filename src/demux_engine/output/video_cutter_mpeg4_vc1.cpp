// MPEG-4 Part 2 cutting (ISO/IEC 14496-2, 6.2.5: each video object plane, read with the last video object
// layer) and VC-1 cutting (SMPTE 421M, 7.1 and Annex E: each frame start code whose picture layer reads with
// the last sequence layer). Both hold every unfinished tail.
#include "demux_engine/output/video_cutters.h"
#include "stream_parsing/mpeg4_video/mpeg4_start_codes.h"
#include "stream_parsing/vc1/vc1_start_codes.h"

namespace DMX {

void PinDelivererVideoMPEG4::BeginScan(const uint8_t* data, uint32_t len) {
  scanner_.SetData(data, len);
  end_ = data + len;
}

const uint8_t* PinDelivererVideoMPEG4::NextPicture(bool*) {
  namespace code = SPL_MPEG4::start_code;
  while (const uint8_t* p = scanner_.FindNext()) {
    const auto left = static_cast<uint32_t>(end_ - p);
    if (p[3] >= code::kVideoObjectLayerFirst && p[3] <= code::kVideoObjectLayerLast) {
      if (scratchVol_.Parse(p, left, nullptr)) vol_ = scratchVol_;
    } else if (p[3] == code::kVideoObjectPlane) {
      if (vol_.IsValid() && plane_.Parse(p, left, vol_)) return p;
    }
  }
  return nullptr;
}

void PinDelivererVideoMPEG4::ApplyStreamHeaders(const VideoStreamHeaders& headers) {
  if (headers.vol.IsValid()) vol_ = headers.vol;
}

void PinDelivererVideoVC1::BeginScan(const uint8_t* data, uint32_t len) {
  scanner_.SetData(data, len);
  end_ = data + len;
}

const uint8_t* PinDelivererVideoVC1::NextPicture(bool*) {
  namespace code = SPL_VC1::start_code;
  while (const uint8_t* p = scanner_.FindNext()) {
    const auto left = static_cast<uint32_t>(end_ - p);
    if (p[3] == code::kSequence) {
      if (scratchSequence_.Parse(p, left)) sequence_ = scratchSequence_;
    } else if (p[3] == code::kFrame) {
      if (sequence_.IsValid() && picture_.Parse(p, left, sequence_)) return p;
    }
  }
  return nullptr;
}

void PinDelivererVideoVC1::ApplyStreamHeaders(const VideoStreamHeaders& headers) {
  if (headers.sequence.IsValid()) sequence_ = headers.sequence;
}

}  // namespace DMX
