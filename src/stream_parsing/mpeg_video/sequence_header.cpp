#include "stream_parsing/mpeg_video/sequence_header.h"

#include <algorithm>
#include <array>

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/mpeg_video/sequence_extension.h"
#include "stream_parsing/mpeg_video/start_codes.h"

namespace SPL_VES {
namespace {

// ISO/IEC 11172-2, 2.4.3.2, table of pel_aspect_ratio; codes 0 and 15 are forbidden and reserved.
constexpr std::array<double, 15> kPelAspectRatio = {0.0,    1.0,    0.6735, 0.7031, 0.7615,
                                                    0.8055, 0.8437, 0.8935, 0.9157, 0.9815,
                                                    1.0255, 1.0695, 1.0950, 1.1575, 1.2015};

constexpr std::array<double, 9> kFrameRate = {0.0, 23.976, 24.0, 25.0, 29.97, 30.0, 50.0, 59.94, 60.0};

// What a reserved frame_rate_code gets, so that no stream has a frame duration of 0.
constexpr double kFallbackFrameRate = 30.0;

constexpr uint32_t kBitRateUnit = 400;  // bit_rate is counted in units of 400 bit/s

uint32_t BitRateFromUnits(uint64_t units) {
  return static_cast<uint32_t>(std::min<uint64_t>(units * kBitRateUnit, UINT32_MAX));
}

}  // namespace

double FrameRateForCode(uint8_t frame_rate_code) {
  if (frame_rate_code == 0 || frame_rate_code >= kFrameRate.size()) return kFallbackFrameRate;
  return kFrameRate[frame_rate_code];
}

int64_t FrameDurationForRate(double frameRate) {
  if (!(frameRate > 0.0)) frameRate = kFallbackFrameRate;
  const double duration = 10'000'000.0 / frameRate;
  if (duration >= static_cast<double>(UINT32_MAX)) return UINT32_MAX;
  return std::max<int64_t>(1, static_cast<uint32_t>(duration));
}

// ISO/IEC 13818-2, 6.2.2.1. The non-intra matrix is not read: nothing that follows it is needed.
bool VESSeqHdr::Parse(const uint8_t* data, uint32_t size, bool strict) {
  Reset();
  if (!HasStartCode(data, size, StartCode::kSequenceHeader)) return false;
  SPL::BitstreamReader bits(false);
  bits.Init(data + kStartCodeSize, size - kStartCodeSize);
  horizontal_size_value = static_cast<uint16_t>(bits.Read(12));
  vertical_size_value = static_cast<uint16_t>(bits.Read(12));
  aspect_ratio_information = static_cast<uint8_t>(bits.Read(4));
  frame_rate_code = static_cast<uint8_t>(bits.Read(4));
  bit_rate_value = bits.Read(18);
  marker_bit = static_cast<uint8_t>(bits.ReadBit());
  if (strict && !marker_bit) return false;
  vbv_buffer_size_value = static_cast<uint16_t>(bits.Read(10));
  constrained_parameters_flag = static_cast<uint8_t>(bits.ReadBit());
  load_intra_quantiser_matrix = static_cast<uint8_t>(bits.ReadBit());
  if (load_intra_quantiser_matrix) {
    for (int i = 0; i < 16; ++i) bits.Skip(32);  // intra_quantiser_matrix[64], 8 bits each
  }
  load_non_intra_quantiser_matrix = static_cast<uint8_t>(bits.ReadBit());
  if (bits.Overrun()) return false;

  frameRate = FrameRateForCode(frame_rate_code);
  frameDuration = FrameDurationForRate(frameRate);
  timeCodeFrameDuration = frameDuration;
  frameRateFactorN = frameRateFactorD = 1;
  if (aspect_ratio_information < 1 || aspect_ratio_information > 14) return false;
  pelAspectRatio = kPelAspectRatio[aspect_ratio_information];
  width = horizontal_size_value;
  height = vertical_size_value;
  bitRate = BitRateFromUnits(bit_rate_value);
  return SetValid(true);
}

void VESSeqHdr::ApplyExtension(const VESSeqExt& extension) {
  if (!IsValid() || !extension.IsValid()) return;
  width = static_cast<uint16_t>(horizontal_size_value | (extension.horizontal_size_extension << 12));
  height = static_cast<uint16_t>(vertical_size_value | (extension.vertical_size_extension << 12));
  bitRate = BitRateFromUnits(bit_rate_value | (static_cast<uint64_t>(extension.bit_rate_extension) << 18));
  frameRateFactorN = static_cast<uint8_t>(extension.frame_rate_extension_n + 1);
  frameRateFactorD = static_cast<uint8_t>(extension.frame_rate_extension_d + 1);
  frameRate = FrameRateForCode(frame_rate_code) * frameRateFactorN / frameRateFactorD;
  frameDuration = FrameDurationForRate(frameRate);
}

// Rounded to the nearest 100 ns; a time code's time is at most a day, so the product stays far from
// overflow.
int64_t VESSeqHdr::FromTimeCodeClock(int64_t timeCodeTime) const {
  if (frameRateFactorN == frameRateFactorD || frameRateFactorN == 0) return timeCodeTime;
  const int64_t scaled = timeCodeTime * frameRateFactorD;
  const int64_t half = frameRateFactorN / 2;
  return (scaled >= 0 ? scaled + half : scaled - half) / frameRateFactorN;
}

}  // namespace SPL_VES
