// The video types that carry their headers behind a plain video-info record: MPEG-4 Part 2 behind a
// VIDEOINFOHEADER, VC-1 and H.263 behind a VIDEOINFOHEADER2 and a one-byte marker. Fixed-size samples of
// 65,535 bytes, as their decoders expect.
#include "filter/media_types/media_type_builders.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <velquard/media_subtypes.h>

#include <cstring>

#include "filter/media_types/format_block.h"

namespace DMX {
namespace {

using media_types::AllocFormat;
using media_types::PictureRect;
using media_types::Refuse;

// Builds types whose header bytes lie directly behind a record that has no member for them, so a
// reader finds them by the record's size, asserted here. VC-1 and H.263 check their own header,
// work out the picture size and hand both to one shared function, which differs between them only
// in subtype and compression code. MPEG-4 video fills its shorter record itself. In all three the
// size is checked before the block is allocated, and fields that are not assigned keep the block's
// zeros.
static_assert(sizeof(VIDEOINFOHEADER) == 88 && sizeof(VIDEOINFOHEADER2) == 112);

constexpr ULONG kSampleSize = 65'535;
constexpr LONG kPelsPerMeter = 2000;
// In units of 100 ns, about 30 frames a second. It stands in for MPEG-4 and H.263, while VC-1
// takes the duration from its sequence layer.
constexpr REFERENCE_TIME kDefaultFrameDuration = 333'333;
constexpr BYTE kHeaderMarker = 1;  // the byte between the record and the header bytes

// What tells VC-1 and H.263 apart in their common layout.
struct VideoInfo2Kind {
  const GUID* subtype;
  DWORD compression;
};
constexpr VideoInfo2Kind kVC1 = {&velquard::MEDIASUBTYPE_VelquardVC1, velquard::FourCC('W', 'V', 'C', '1')};
constexpr VideoInfo2Kind kH263 = {&velquard::MEDIASUBTYPE_VelquardH263, velquard::FourCC('H', '2', '6', '3')};

// VIDEOINFOHEADER2 of a 24-bit picture, then the marker byte, then the header bytes.
HRESULT CreateVideoInfo2(CMediaType* mt, const VideoInfo2Kind& kind, uint32_t width, uint32_t height,
                         REFERENCE_TIME frameDuration, const SPL::BaseStreamDetector& descriptor) {
  // The VC-1 and H.263 builders test only that their header is valid, so this is where their
  // picture size is bounded. The casts to LONG below rely on it.
  if (!media_types::IsPictureSize(width, height)) return Refuse(mt, VFW_E_INVALIDMEDIATYPE);
  const uint32_t headerBytes = descriptor.GetHeaderByteCount();
  // The sum is made in 64 bits so that the largest 32-bit count cannot wrap to 0; AllocFormat then
  // turns the oversized block down. With 30 header bytes the block is 112 + 31 = 143 bytes.
  auto* info = AllocFormat<VIDEOINFOHEADER2>(mt, uint64_t{headerBytes} + 1);
  if (!info) return Refuse(mt, E_OUTOFMEMORY);
  mt->SetType(&MEDIATYPE_Video);
  mt->SetSubtype(kind.subtype);
  mt->SetFormatType(&FORMAT_VideoInfo2);
  mt->SetSampleSize(kSampleSize);

  info->rcSource = info->rcTarget = PictureRect(LONG(width), LONG(height));
  info->AvgTimePerFrame = frameDuration;
  BITMAPINFOHEADER& bmi = info->bmiHeader;
  bmi.biSize = sizeof(BITMAPINFOHEADER);
  bmi.biWidth = LONG(width);
  bmi.biHeight = LONG(height);
  bmi.biPlanes = 1;
  bmi.biBitCount = 24;
  bmi.biCompression = kind.compression;
  bmi.biSizeImage = width * height * 24 / 8;
  bmi.biXPelsPerMeter = kPelsPerMeter;
  bmi.biYPelsPerMeter = kPelsPerMeter;
  // One whole record further on: the marker is at offset 112 and the header bytes start at 113.
  BYTE* tail = reinterpret_cast<BYTE*>(info + 1);
  tail[0] = kHeaderMarker;
  if (headerBytes) std::memcpy(tail + 1, descriptor.GetHeaderBytes(), headerBytes);
  return S_OK;
}

}  // namespace

HRESULT CreateMediaTypeMPEG4Video(CMediaType* mt, const SPL_MPEG4::MPEG4StreamDescriptor* descriptor) {
  if (!mt || !descriptor) return E_POINTER;
  const SPL_MPEG4::MPEG4HdrVidObjLayer& layer = descriptor->videoObjectLayer;
  const uint32_t width = layer.videoObjectLayerWidth;
  const uint32_t height = layer.videoObjectLayerHeight;
  // The width and height read above count only once the layer is known to be valid, hence the
  // order of the two tests.
  if (!layer.IsValid() || !media_types::IsPictureSize(width, height))
    return Refuse(mt, VFW_E_INVALIDMEDIATYPE);
  const uint32_t headerBytes = descriptor->GetHeaderByteCount();
  // No marker byte here, unlike the VIDEOINFOHEADER2 types: 30 header bytes give 88 + 30 = 118
  // bytes, and the headers start at offset 88.
  auto* info = AllocFormat<VIDEOINFOHEADER>(mt, headerBytes);
  if (!info) return Refuse(mt, E_OUTOFMEMORY);
  mt->SetType(&MEDIATYPE_Video);
  mt->SetSubtype(&velquard::MEDIASUBTYPE_VelquardMPEG4Video);
  mt->SetFormatType(&FORMAT_VideoInfo);
  mt->SetSampleSize(kSampleSize);

  info->rcSource = info->rcTarget = PictureRect(LONG(width), LONG(height));
  info->AvgTimePerFrame = kDefaultFrameDuration;
  BITMAPINFOHEADER& bmi = info->bmiHeader;
  bmi.biSize = sizeof(BITMAPINFOHEADER);
  bmi.biWidth = LONG(width);
  bmi.biHeight = LONG(height);
  bmi.biPlanes = 1;
  bmi.biXPelsPerMeter = kPelsPerMeter;
  bmi.biYPelsPerMeter = kPelsPerMeter;
  if (headerBytes) std::memcpy(info + 1, descriptor->GetHeaderBytes(), headerBytes);
  return S_OK;
}

// SMPTE 421M, 6.1.3 and 6.1.4: MAX_CODED_WIDTH and MAX_CODED_HEIGHT count pairs of pixels, less one.
HRESULT CreateMediaTypeVC1(CMediaType* mt, const SPL_VC1::VC1StreamDescriptor* descriptor) {
  if (!mt || !descriptor) return E_POINTER;
  const SPL_VC1::VC1HdrSequenceLayer& layer = descriptor->sequenceLayer;
  if (!layer.IsValid()) return Refuse(mt, VFW_E_INVALIDMEDIATYPE);
  // A coded 359 gives 2 × 359 + 2 = 720, and a coded 0 still means 2 pixels, so a valid layer does
  // not yield an empty picture.
  const uint32_t width = 2u * layer.MAX_CODED_WIDTH + 2;
  const uint32_t height = 2u * layer.MAX_CODED_HEIGHT + 2;
  return CreateVideoInfo2(mt, kVC1, width, height, layer.GetFrameDuration(), *descriptor);
}

HRESULT CreateMediaTypeH263(CMediaType* mt, const SPL_H263::H263StreamDescriptor* descriptor) {
  if (!mt || !descriptor) return E_POINTER;
  const SPL_H263::H263HdrPicture& picture = descriptor->picture;
  if (!picture.IsValid()) return Refuse(mt, VFW_E_INVALIDMEDIATYPE);
  // Width and height go on unchecked; CreateVideoInfo2 refuses a size of 0 or one beyond
  // kMaxPictureDimension.
  return CreateVideoInfo2(mt, kH263, picture.GetWidth(), picture.GetHeight(), kDefaultFrameDuration,
                          *descriptor);
}

}  // namespace DMX
