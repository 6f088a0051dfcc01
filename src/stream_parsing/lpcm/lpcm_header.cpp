/*
 * Unpacks the six header bytes bit by bit, turns the codes into rate, width and channel count, and
 * derives playing times from them.
 */
#include "stream_parsing/lpcm/lpcm_header.h"

#include "stream_parsing/core/bitstream_reader.h"

namespace SPL_LPCM {
namespace {

constexpr uint32_t kSamplingRates[4] = {48000, 96000, 44100, 32000};
// Each 2-bit code has an entry here and in the rates, so the lookups need no range check.
constexpr uint8_t kBitsPerSample[4] = {16, 20, 24, 24};

}  // namespace

void LPCMHdr::Reset() { *this = LPCMHdr(); }

bool LPCMHdr::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (size < kSize) return false;
  SPL::BitstreamReader bits(data, size);
  frameHeaderCount = static_cast<uint8_t>(bits.Read(8));
  firstAccessUnitPointer = static_cast<uint16_t>(bits.Read(16));
  emphasis = static_cast<uint8_t>(bits.Read(1));
  mute = static_cast<uint8_t>(bits.Read(1));
  if (bits.ReadBit()) return false;  // reserved
  frameNumber = static_cast<uint8_t>(bits.Read(5));
  quantization = static_cast<uint8_t>(bits.Read(2));
  samplingCode = static_cast<uint8_t>(bits.Read(2));
  bits.Skip(1);  // reserved
  channelCode = static_cast<uint8_t>(bits.Read(3));
  dynamicRange = static_cast<uint8_t>(bits.Read(8));
  channels = static_cast<uint8_t>(channelCode + 1);
  samplingRate = kSamplingRates[samplingCode];
  bitsPerSample = kBitsPerSample[quantization];
  duration = frameHeaderCount * kFrameDuration;
  return SetValid(!bits.Overrun());
}

int64_t LPCMHdr::SamplesDuration(uint32_t sampleBytes) const {
  // The divisors below are zero in a header that was reset but not parsed.
  if (!valid) return 0;
  // For 1920 bytes of 16-bit stereo at 48000 Hz: 15360 bits / 32 = 480 samples, which gives 100000
  // units, or 10 ms.
  const uint64_t samples = uint64_t{sampleBytes} * 8 / (uint32_t{channels} * bitsPerSample);
  return static_cast<int64_t>(samples * 10'000'000 / samplingRate);
}

}  // namespace SPL_LPCM
