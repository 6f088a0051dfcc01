#include "filter/media_types/aspect_ratio.h"

#include <array>
#include <cstdint>

namespace DMX {
namespace {

// 13818-2, table 6-3, with the reserved codes as they have always been read here. Code 1 is not a picture
// ratio and is handled apart.
constexpr std::array<AspectRatio, 16> kMpeg2DisplayAspect = {{
    {0, 0},
    {0, 0},
    {4, 3},
    {16, 9},
    {221, 100},
    {16, 9},
    {16, 9},
    {16, 9},
    {4, 3},
    {4, 3},
    {4, 3},
    {4, 3},
    {4, 3},
    {4, 3},
    {4, 3},
    {4, 3},
}};
constexpr uint32_t kMpeg2SquareSamples = 1;

// 14496-10, table E-1, codes 1 to 16; code 0 (unspecified) is taken as square.
constexpr std::array<AspectRatio, 17> kH264SampleAspect = {{
    {1, 1},
    {1, 1},
    {12, 11},
    {10, 11},
    {16, 11},
    {40, 33},
    {24, 11},
    {20, 11},
    {32, 11},
    {80, 33},
    {18, 11},
    {15, 11},
    {64, 33},
    {160, 99},
    {4, 3},
    {3, 2},
    {2, 1},
}};
constexpr uint32_t kExtendedSar = 255;

}  // namespace

// Euclid's remainders: the same value as subtracting the smaller from the larger until both are equal, in
// a number of steps logarithmic in the inputs rather than linear.
int32_t GreatestCommonDivisor(int32_t a, int32_t b) {
  uint32_t x = a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
  uint32_t y = b < 0 ? 0u - static_cast<uint32_t>(b) : static_cast<uint32_t>(b);
  while (y != 0) {
    const uint32_t r = x % y;
    x = y;
    y = r;
  }
  return static_cast<int32_t>(x);
}

bool Mpeg2PictureAspect(uint32_t code, uint32_t width, uint32_t height, AspectRatio* out) {
  if (code == 0 || code >= kMpeg2DisplayAspect.size()) return false;
  if (code != kMpeg2SquareSamples) {
    *out = kMpeg2DisplayAspect[code];
    return true;
  }
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return false;
  const int32_t divisor = GreatestCommonDivisor(static_cast<int32_t>(width), static_cast<int32_t>(height));
  *out = {width / static_cast<uint32_t>(divisor), height / static_cast<uint32_t>(divisor)};
  return true;
}

bool H264SampleAspect(uint32_t aspect_ratio_idc, uint32_t sar_width, uint32_t sar_height, AspectRatio* out) {
  if (aspect_ratio_idc < kH264SampleAspect.size()) {
    *out = kH264SampleAspect[aspect_ratio_idc];
    return true;
  }
  if (aspect_ratio_idc != kExtendedSar) return false;
  *out = sar_width == 0 || sar_height == 0 ? AspectRatio{1, 1} : AspectRatio{sar_width, sar_height};
  return true;
}

}  // namespace DMX
