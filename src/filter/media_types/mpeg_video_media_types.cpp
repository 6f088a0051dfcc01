// The MPEG-1 and MPEG-2 video types, from the sequence header and extension of ISO/IEC 11172-2 and
// 13818-2, with the sequence-level header bytes after the format record.
#include "filter/media_types/media_type_builders.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <cmath>
#include <cstring>

#include "filter/media_types/aspect_ratio.h"
#include "filter/media_types/format_block.h"

namespace DMX {
namespace {

using media_types::AllocFormat;
using media_types::PictureRect;
using media_types::Refuse;

// Turns a probed sequence header into a video type: the format record first, then the stream's own
// header bytes. The dispatcher picks one of two builders, which repeat its pointer checks because
// they can also be called directly. Each builder checks the header before it allocates, then fills
// a zeroed record in which unassigned fields stay 0. Both records, whose sizes are asserted here,
// end in a one-element array where the header bytes begin: offset 96 of 104 for MPEG-1, 132 of 136
// for MPEG-2.
static_assert(sizeof(MPEG1VIDEOINFO) == 104 && sizeof(MPEG2VIDEOINFO) == 136);

constexpr LONG kPelsPerMeter = 2000;
// The pel aspect ratios of 11172-2, table 2-D.8, lie between 0.6735 and 1.2015.
constexpr double kMaxPelAspectRatio = 2.0;
constexpr uint8_t kFirstPelAspectCode = 1;
constexpr uint8_t kLastPelAspectCode = 14;

// The range test keeps the later conversion of the pel aspect to LONG defined: at most 2.0 × 2000
// = 4000. A frame duration or pel aspect of 0 passes, a negative one is refused.
bool HasPictureSize(const SPL_VES::VESSeqHdr& header) {
  return header.IsValid() && media_types::IsPictureSize(header.width, header.height) &&
         header.frameDuration >= 0 && std::isfinite(header.pelAspectRatio) && header.pelAspectRatio >= 0.0 &&
         header.pelAspectRatio <= kMaxPelAspectRatio;
}

// Size 40, the picture size, and the pel aspect as the ratio of the two densities.
void FillBitmapHeader(BITMAPINFOHEADER* bmi, const SPL_VES::VESSeqHdr& header) {
  bmi->biSize = sizeof(BITMAPINFOHEADER);
  bmi->biWidth = header.width;
  bmi->biHeight = header.height;
  bmi->biXPelsPerMeter = kPelsPerMeter;
  // The fraction is dropped: a pel aspect of 1.0 gives 2000, 0.75 gives 1500.
  bmi->biYPelsPerMeter = static_cast<LONG>(header.pelAspectRatio * kPelsPerMeter);
}

}  // namespace

HRESULT CreateMediaTypeMPEGVideo(CMediaType* mt, const SPL_VES::VESStreamDetector* descriptor) {
  if (!mt || !descriptor) return E_POINTER;
  return descriptor->IsMpeg2() ? CreateMediaTypeMPEG2Video(mt, descriptor)
                               : CreateMediaTypeMPEG1Video(mt, descriptor);
}

HRESULT CreateMediaTypeMPEG2Video(CMediaType* mt, const SPL_VES::VESStreamDetector* descriptor) {
  if (!mt || !descriptor) return E_POINTER;
  const SPL_VES::VESSeqHdr& header = descriptor->sequenceHeader;
  AspectRatio aspect;
  // MPEG-2 uses this header field mainly for the shape of the whole picture, not of one pel, so
  // the picture size goes in with the code.
  if (!HasPictureSize(header) ||
      !Mpeg2PictureAspect(header.aspect_ratio_information, header.width, header.height, &aspect)) {
    return Refuse(mt, VFW_E_INVALIDMEDIATYPE);
  }
  const uint32_t headerBytes = descriptor->GetHeaderByteCount();
  // The record's own array element comes on top of headerBytes: 20 header bytes give 136 + 20 =
  // 156 bytes, of which the last 4 stay zero.
  auto* info = AllocFormat<MPEG2VIDEOINFO>(mt, headerBytes);
  if (!info) return Refuse(mt, E_OUTOFMEMORY);
  mt->SetType(&MEDIATYPE_Video);
  mt->SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
  mt->SetFormatType(&FORMAT_MPEG2Video);

  VIDEOINFOHEADER2& hdr = info->hdr;
  hdr.rcSource = hdr.rcTarget = PictureRect(header.width, header.height);
  hdr.dwBitRate = header.bitRate;
  hdr.AvgTimePerFrame = header.frameDuration;
  // progressive_sequence speaks for the whole sequence: at 0 the type is marked interlaced even if
  // single frames are progressive.
  hdr.dwInterlaceFlags = descriptor->sequenceExtension.progressive_sequence ? 0 : AMINTERLACE_IsInterlaced;
  hdr.dwPictAspectRatioX = aspect.x;
  hdr.dwPictAspectRatioY = aspect.y;
  FillBitmapHeader(&hdr.bmiHeader, header);
  info->cbSequenceHeader = headerBytes;
  info->dwProfile = descriptor->sequenceExtension.profile;
  info->dwLevel = descriptor->sequenceExtension.level;
  if (headerBytes) std::memcpy(info->dwSequenceHeader, descriptor->GetHeaderBytes(), headerBytes);
  return S_OK;
}

HRESULT CreateMediaTypeMPEG1Video(CMediaType* mt, const SPL_VES::VESStreamDetector* descriptor) {
  if (!mt || !descriptor) return E_POINTER;
  const SPL_VES::VESSeqHdr& header = descriptor->sequenceHeader;
  // MPEG-1 codes a pel aspect ratio; 0 is forbidden and 15 reserved.
  if (!HasPictureSize(header) || header.aspect_ratio_information < kFirstPelAspectCode ||
      header.aspect_ratio_information > kLastPelAspectCode) {
    return Refuse(mt, VFW_E_INVALIDMEDIATYPE);
  }
  const uint32_t headerBytes = descriptor->GetHeaderByteCount();
  auto* info = AllocFormat<MPEG1VIDEOINFO>(mt, headerBytes);
  if (!info) return Refuse(mt, E_OUTOFMEMORY);
  mt->SetType(&MEDIATYPE_Video);
  mt->SetSubtype(&MEDIASUBTYPE_MPEG1Payload);
  mt->SetFormatType(&FORMAT_MPEGVideo);

  VIDEOINFOHEADER& hdr = info->hdr;
  hdr.rcSource = hdr.rcTarget = PictureRect(header.width, header.height);
  hdr.dwBitRate = header.bitRate;
  hdr.AvgTimePerFrame = header.frameDuration;
  FillBitmapHeader(&hdr.bmiHeader, header);
  info->cbSequenceHeader = headerBytes;
  // The copy starts inside the record, at its last member, not behind it.
  if (headerBytes) std::memcpy(info->bSequenceHeader, descriptor->GetHeaderBytes(), headerBytes);
  return S_OK;
}

}  // namespace DMX
