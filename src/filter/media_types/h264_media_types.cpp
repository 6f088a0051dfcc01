// The H.264 types: start-code streams from a probed descriptor, and length-prefixed streams of MPEG-4
// systems from their AVC decoder configuration (ISO/IEC 14496-15, 5.2.4.1). The picture geometry follows
// ISO/IEC 14496-10, 7.4.2.1.1 and Annex E.
#include "filter/media_types/media_type_builders.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <velquard/media_subtypes.h>

#include <array>
#include <cstring>

#include "filter/media_types/aspect_ratio.h"
#include "filter/media_types/format_block.h"

namespace DMX {
namespace {

using media_types::AllocFormat;
using media_types::Refuse;

constexpr uint32_t kMacroblockSize = 16;
constexpr LONG kPelsPerMeter = 2868;
// Without a stated sample aspect the type claims a 4:3 picture of slightly narrow samples.
constexpr AspectRatio kDefaultAspect = {4, 3};
constexpr LONG kDefaultYPelsPerMeter = 3128;
constexpr uint8_t kExtendedSar = SPL_H264::H264HdrSeqParSet::kExtendedSar;

// The picture as coded (whole macroblocks) and as shown (the cropping window).
struct Geometry {
  uint32_t codedWidth = 0;
  uint32_t codedHeight = 0;
  RECT visible = {};
};

// CropUnitX and CropUnitY of 7.4.2.1.1: chroma samples per luma sample in each direction (none for
// monochrome and separate colour planes), times two vertically for field-coded frames. 4:2:0 crops in
// pairs of lines per field, 4:2:2 and 4:4:4 line by line.
bool CropUnits(const SPL_H264::H264HdrSeqParSet& sps, uint32_t* unitX, uint32_t* unitY) {
  if (sps.chroma_format_idc > SPL_H264::kMaxChromaFormatIdc) return false;
  const uint32_t chromaArrayType = sps.ChromaArrayType();
  const uint32_t subWidthC = chromaArrayType == 1 || chromaArrayType == 2 ? 2 : 1;
  const uint32_t subHeightC = chromaArrayType == 1 ? 2 : 1;
  *unitX = subWidthC;
  *unitY = subHeightC * (sps.frame_mbs_only_flag ? 1 : 2);
  return true;
}

bool PictureGeometry(const SPL_H264::H264HdrSeqParSet& sps, Geometry* out) {
  const uint64_t width = (uint64_t{sps.pic_width_in_mbs_minus1} + 1) * kMacroblockSize;
  const uint64_t height = (uint64_t{sps.pic_height_in_map_units_minus1} + 1) * kMacroblockSize *
                          (sps.frame_mbs_only_flag ? 1 : 2);
  if (!media_types::IsPictureSize(width, height)) return false;
  out->codedWidth = static_cast<uint32_t>(width);
  out->codedHeight = static_cast<uint32_t>(height);
  uint64_t left = 0, right = width, top = 0, bottom = height;
  if (sps.frame_cropping_flag) {
    uint32_t unitX = 0, unitY = 0;
    if (!CropUnits(sps, &unitX, &unitY)) return false;
    const uint64_t cropX = (uint64_t{sps.frame_crop_left_offset} + sps.frame_crop_right_offset) * unitX;
    const uint64_t cropY = (uint64_t{sps.frame_crop_top_offset} + sps.frame_crop_bottom_offset) * unitY;
    if (cropX >= width || cropY >= height) return false;
    left = uint64_t{sps.frame_crop_left_offset} * unitX;
    right = width - uint64_t{sps.frame_crop_right_offset} * unitX;
    top = uint64_t{sps.frame_crop_top_offset} * unitY;
    bottom = height - uint64_t{sps.frame_crop_bottom_offset} * unitY;
  }
  out->visible = RECT{LONG(left), LONG(top), LONG(right), LONG(bottom)};
  return true;
}

struct PictureAspect {
  AspectRatio picture;
  LONG yPelsPerMeter = 0;
};

// The picture aspect of the shown picture from its sample aspect: table codes widen the width, an
// Extended_SAR heightens the height, and the pair is reduced. False when the signalled aspect cannot be
// coded or leaves one side at 0.
bool Aspect(const SPL_H264::H264HdrSeqParSet& sps, uint32_t width, uint32_t height, PictureAspect* out) {
  if (!sps.aspect_ratio_info_present_flag) {
    *out = {kDefaultAspect, kDefaultYPelsPerMeter};
    return true;
  }
  AspectRatio sar;
  if (!H264SampleAspect(sps.aspect_ratio_idc, sps.sar_width, sps.sar_height, &sar)) {
    // The reserved codes (17 to 254) say nothing; larger values cannot come from an 8-bit field.
    if (sps.aspect_ratio_idc > kExtendedSar) return false;
    *out = {kDefaultAspect, kDefaultYPelsPerMeter};
    return true;
  }
  uint64_t x = width, y = height;
  if (sps.aspect_ratio_idc == kExtendedSar) {
    y = uint64_t{sar.y} * height / sar.x;
  } else {
    x = uint64_t{sar.x} * width / sar.y;
  }
  if (x == 0 || y == 0 || x > INT32_MAX || y > INT32_MAX) return false;
  const int32_t divisor = GreatestCommonDivisor(int32_t(x), int32_t(y));
  out->picture = {uint32_t(x / divisor), uint32_t(y / divisor)};
  out->yPelsPerMeter = LONG(uint64_t{kPelsPerMeter} * sar.x / sar.y);
  return true;
}

}  // namespace

HRESULT CreateMediaTypeH264(CMediaType* mt, const SPL_H264::H264StreamDescriptor* descriptor) {
  if (!mt || !descriptor) return E_POINTER;
  const SPL_H264::H264HdrSeqParSet& sps = descriptor->sps;
  Geometry geometry;
  PictureAspect aspect;
  if (!sps.IsValid() || !PictureGeometry(sps, &geometry) ||
      !Aspect(sps, geometry.visible.right - geometry.visible.left,
              geometry.visible.bottom - geometry.visible.top, &aspect)) {
    return Refuse(mt, VFW_E_INVALIDMEDIATYPE);
  }
  const uint32_t headerBytes = descriptor->GetHeaderByteCount();
  auto* info = AllocFormat<MPEG2VIDEOINFO>(mt, headerBytes);
  if (!info) return Refuse(mt, E_OUTOFMEMORY);
  mt->SetType(&MEDIATYPE_Video);
  mt->SetSubtype(&velquard::MEDIASUBTYPE_VelquardH264);
  mt->SetFormatType(&FORMAT_MPEG2Video);

  VIDEOINFOHEADER2& hdr = info->hdr;
  hdr.rcSource = hdr.rcTarget = geometry.visible;
  hdr.AvgTimePerFrame = SPL_H264::H264HdrSeqParSet::GetFrameDuration(sps);
  hdr.dwInterlaceFlags = descriptor->slice.field_pic_flag ? AMINTERLACE_IsInterlaced : 0;
  hdr.dwPictAspectRatioX = aspect.picture.x;
  hdr.dwPictAspectRatioY = aspect.picture.y;
  // The coded size: decoders allocate whole macroblocks.
  hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  hdr.bmiHeader.biWidth = LONG(geometry.codedWidth);
  hdr.bmiHeader.biHeight = LONG(geometry.codedHeight);
  hdr.bmiHeader.biXPelsPerMeter = kPelsPerMeter;
  hdr.bmiHeader.biYPelsPerMeter = aspect.yPelsPerMeter;
  info->cbSequenceHeader = headerBytes;
  info->dwProfile = sps.profile_idc;
  info->dwLevel = sps.level_idc;
  if (headerBytes) std::memcpy(info->dwSequenceHeader, descriptor->GetHeaderBytes(), headerBytes);
  return S_OK;
}

HRESULT CreateMediaTypeAVC1(
    CMediaType* mt, const SPL_MPEG4::MPEG4DescriptorDecoderSpecificInfo::MPEG4ConfigAVCSpecific& config,
    SPL_H264::H264StreamDescriptor* descriptor) {
  if (!mt || !descriptor) return E_POINTER;
  using Config = SPL_MPEG4::MPEG4DescriptorDecoderSpecificInfo::MPEG4ConfigAVCSpecific;
  const Config::ParameterSet& sps = config.sps[0];
  const Config::ParameterSet& pps = config.pps[0];
  if (sps.length > Config::kSlotBytes || pps.length > Config::kSlotBytes ||
      !descriptor->sps.ParseNALU(sps.bytes, sps.length) ||
      !descriptor->pps.ParseNALU(pps.bytes, pps.length)) {
    return E_FAIL;
  }
  // Each parameter set behind its 2-byte big-endian length, as the record itself lists them.
  std::array<uint8_t, 2 * (2 + Config::kSlotBytes)> sets;
  uint32_t length = 0;
  for (const Config::ParameterSet* set : {&sps, &pps}) {
    sets[length++] = uint8_t(set->length >> 8);
    sets[length++] = uint8_t(set->length);
    std::memcpy(sets.data() + length, set->bytes, set->length);
    length += set->length;
  }
  descriptor->SetHeaderBytes(sets.data(), length);
  if (descriptor->GetHeaderByteCount() != length) return Refuse(mt, E_OUTOFMEMORY);
  descriptor->SetDetected();

  const HRESULT hr = CreateMediaTypeH264(mt, descriptor);
  if (FAILED(hr)) return hr;
  const uint32_t lengthSize = uint32_t{config.lengthSizeMinusOne} + 1;
  reinterpret_cast<MPEG2VIDEOINFO*>(mt->Format())->dwFlags = lengthSize;
  descriptor->nalLengthSize = lengthSize;
  mt->SetSubtype(&velquard::MEDIASUBTYPE_VelquardAVC1);
  return S_OK;
}

}  // namespace DMX
