// The aspect-ratio rules of the video media types: the MPEG-2 picture aspect by aspect_ratio_information,
// the H.264 sample aspect by aspect_ratio_idc, and the reduction of a ratio. Pure functions, used only by
// the media-type builders.
#pragma once

#include <cstdint>

namespace DMX {

struct AspectRatio {
  uint32_t x = 0;
  uint32_t y = 0;
};

// The greatest common divisor of the magnitudes; when one is 0 the other (so 0 only for 0 and 0).
int32_t GreatestCommonDivisor(int32_t a, int32_t b);

// The picture aspect of MPEG-2 video (ISO/IEC 13818-2, 6.3.3, table 6-3) for a width × height picture: code 1
// is square samples, so the picture's own ratio; 2, 3 and 4 are the display ratios 4:3, 16:9 and 2.21:1; the
// reserved codes 5 to 7 count as 16:9 and 8 to 15 as 4:3. False for the forbidden code 0, for codes that do
// not fit the 4-bit field, and (for code 1) for an empty picture.
bool Mpeg2PictureAspect(uint32_t code, uint32_t width, uint32_t height, AspectRatio* out);

// The sample aspect of H.264 for aspect_ratio_idc (ISO/IEC 14496-10, table E-1): 1 to 16 from the table, 0
// (unspecified) as 1:1, 255 (Extended_SAR) the given sar_width and sar_height (either 0 counts as 1:1).
// False for the reserved codes 17 to 254 and for values that do not fit the 8-bit field.
bool H264SampleAspect(uint32_t aspect_ratio_idc, uint32_t sar_width, uint32_t sar_height, AspectRatio* out);

}  // namespace DMX
