// MPEG-1/2 video cutting (ISO/IEC 13818-2, 6.2): picture headers found with the scanner's own start-code
// search, whose end flag tells when the tail cannot hold the start of a start code.
#include "demux_engine/output/video_cutters.h"
#include "stream_parsing/mpeg_video/picture_header.h"
#include "stream_parsing/mpeg_video/start_codes.h"

namespace DMX {
namespace {

using SPL_VES::StartCode;

// Bytes from a picture start code to the end of the longest picture header (a B picture: 69 bits after the
// code). A header that fails to parse with fewer bytes behind it may be cut by the end of the data.
constexpr uint32_t kPictureHeaderReach = 4 + 9;

constexpr uint8_t Code(StartCode code) { return static_cast<uint8_t>(code); }

bool EndsWithSequenceEnd(const uint8_t* data, uint32_t len) {
  return len >= 4 && SPL_VES::HasStartCode(data + len - 4, 4, StartCode::kSequenceEnd);
}

}  // namespace

void PinDelivererVideoMPEG::BeginScan(const uint8_t* data, uint32_t len) {
  scanner_.SetData(data, len);
  begin_ = data;
  end_ = data + len;
}

const uint8_t* PinDelivererVideoMPEG::NextPicture(bool* tailNow) {
  bool endFlag = false;
  while (const uint8_t* p = scanner_.FindStartCode(&endFlag)) {
    const auto left = static_cast<uint32_t>(end_ - p);
    // temporal_reference restarts after a GOP header (6.3.9): the first picture of a GOP is never the
    // second field of the last picture of the previous one.
    if (p[3] == Code(StartCode::kGroup)) {
      lastTemporalReference_ = -1;
      continue;
    }
    if (p[3] != Code(StartCode::kPicture)) continue;
    SPL_VES::VESPictureHdr header;
    if (header.Parse(p, left) && header.IsValid()) {
      temporalReference_ = header.temporal_reference;
      return p;
    }
    // A picture header that the end of the data cuts short is read again with the next payload.
    if (left < kPictureHeaderReach) return nullptr;
  }
  *tailNow = endFlag || EndsWithSequenceEnd(begin_, static_cast<uint32_t>(end_ - begin_));
  return nullptr;
}

// A GOP begins at its sequence header, else its GOP header, else its I picture (6.2.2): the first of them
// in the payload. Whatever comes before it in a segment's first packets is the end of the GOP before.
uint32_t PinDelivererVideoMPEG::GopStartIn(const uint8_t* data, uint32_t len) {
  SPL_VES::VESParser scanner;
  scanner.SetData(data, len);
  bool endFlag = false;
  while (const uint8_t* p = scanner.FindStartCode(&endFlag)) {
    const auto at = static_cast<uint32_t>(p - data);
    if (p[3] == Code(StartCode::kSequenceHeader) || p[3] == Code(StartCode::kGroup)) return at;
    if (p[3] != Code(StartCode::kPicture)) continue;
    SPL_VES::VESPictureHdr header;
    if (header.Parse(p, len - at) && header.IsValid() &&
        header.pictureType == static_cast<uint32_t>(SPL_VES::PictureType::kI)) {
      return at;
    }
  }
  return len;
}

// The second field of a pair repeats the first's temporal_reference and takes no time.
bool PinDelivererVideoMPEG::TakesTime() {
  if (temporalReference_ == lastTemporalReference_) return false;
  lastTemporalReference_ = temporalReference_;
  return true;
}

}  // namespace DMX
