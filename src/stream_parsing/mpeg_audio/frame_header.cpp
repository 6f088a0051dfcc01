/*
 * Decodes an MPEG audio frame header and derives the sampling rate, bit rate, frame size in bytes
 * and duration from it. Parse refuses reserved values before they reach the tables or a division,
 * and the header becomes valid only on its last line. Differs then compares two parsed headers,
 * which lets a caller check that successive frames belong together.
 */
#include "stream_parsing/mpeg_audio/frame_header.h"

#include <array>

#include "stream_parsing/core/bitstream_reader.h"

namespace SPL_AES {
namespace {

constexpr uint32_t kHeaderSize = 4;

// Sampling rates by version and sampling_frequency (11172-3 table 3-B.1, 13818-3 table B.2); the row of
// the reserved version is never used.
constexpr std::array<std::array<uint32_t, 3>, 4> kSamplingRate = {{
    {11025, 12000, 8000},   // MPEG-2.5
    {0, 0, 0},              // reserved
    {22050, 24000, 16000},  // MPEG-2
    {44100, 48000, 32000},  // MPEG-1
}};

// Bit rates in kbit/s by bitrate_index; index 0 is free format and 15 forbidden.
using BitRateRow = std::array<uint16_t, 16>;
constexpr BitRateRow kMpeg1Layer1 = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0};
constexpr BitRateRow kMpeg1Layer2 = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
constexpr BitRateRow kMpeg1Layer3 = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr BitRateRow kMpeg2Layer1 = {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0};
constexpr BitRateRow kMpeg2Layer23 = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};

// Versions other than MPEG-1 share the lower-rate tables, in which layers II and III have one row
// in common.
const BitRateRow& BitRateTable(AudioVersion version, AudioLayer layer) {
  if (version == AudioVersion::kMpeg1) {
    if (layer == AudioLayer::kLayer1) return kMpeg1Layer1;
    return layer == AudioLayer::kLayer2 ? kMpeg1Layer2 : kMpeg1Layer3;
  }
  return layer == AudioLayer::kLayer1 ? kMpeg2Layer1 : kMpeg2Layer23;
}

// Samples per frame: 384 for layer I, 1152 for layer II, and for layer III 1152 above 24 kHz, 576 at the
// lower sampling frequencies (13818-3, 2.4.3.1).
uint32_t SamplesPerFrame(AudioLayer layer, uint32_t samplingRate) {
  if (layer == AudioLayer::kLayer1) return 384;
  // The rate alone separates the versions here: MPEG-1 starts at 32000, and the others end at
  // 24000.
  if (layer == AudioLayer::kLayer3 && samplingRate <= 24000) return 576;
  return 1152;
}

}  // namespace

// ISO/IEC 11172-3, 2.4.1.3 (header) and 2.4.3.1 (frame length).
bool AESHdr::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (size < kHeaderSize || !IsFrameSync(data)) return false;
  SPL::BitstreamReader bits(false);
  bits.Init(data, size);
  bits.Skip(11);  // syncword
  version = bits.Read(2);
  layer = bits.Read(2);
  protectionBit = static_cast<uint8_t>(bits.ReadBit());
  const auto ver = static_cast<AudioVersion>(version);
  const auto lay = static_cast<AudioLayer>(layer);
  // The reserved version has a sampling rate of 0 in the table, which would become the divisor
  // below.
  if (ver == AudioVersion::kReserved || lay == AudioLayer::kReserved) return false;
  bitRateIndex = static_cast<uint8_t>(bits.Read(4));
  samplingFrequencyIndex = static_cast<uint8_t>(bits.Read(2));
  // The table rows have three columns, so index 3 would read past their end.
  if (samplingFrequencyIndex == 3) return false;
  paddingBit = static_cast<uint8_t>(bits.ReadBit());
  bits.Skip(1);  // private_bit
  mode = bits.Read(2);
  modeExtension = static_cast<uint8_t>(bits.Read(2));
  copyright = static_cast<uint8_t>(bits.ReadBit());
  original = static_cast<uint8_t>(bits.ReadBit());
  if (bits.Overrun()) return false;

  samplingRate = kSamplingRate[version][samplingFrequencyIndex];
  // Indexes 0 and 15 give a bit rate of 0 and are refused further down.
  bitRate = BitRateTable(ver, lay)[bitRateIndex] * 1000u;
  if (lay == AudioLayer::kLayer1) {
    frameSize = 12 * bitRate / samplingRate;
    if (frameSize != 0) frameSize += paddingBit;
    frameSize *= 4;  // four-byte slots
  } else {
    // Layer III of MPEG-1 at 128 kbit/s and 44100 Hz gives 417 bytes after rounding down, 418 with
    // padding. The halving below comes before the padding, which stays one full byte.
    frameSize = 144 * bitRate / samplingRate;
    if (lay == AudioLayer::kLayer3 && ver != AudioVersion::kMpeg1) frameSize /= 2;  // 576-sample frames
    if (frameSize != 0) frameSize += paddingBit;
  }
  if (bitRate == 0 || frameSize == 0) return false;
  // In units of 100 ns: 1152 samples at 44100 Hz last 261224. The product exceeds 32 bits, hence
  // the 64-bit factor.
  duration = int64_t{SamplesPerFrame(lay, samplingRate)} * 10'000'000 / samplingRate;
  return SetValid(true);
}

bool AESHdr::Differs(const AESHdr& other) const {
  // An invalid header differs from everything, even from another invalid one.
  if (!IsValid() || !other.IsValid()) return true;
  // Bit rate and padding are not compared, as they may change between frames of one stream.
  return copyright != other.copyright || original != other.original ||
         samplingFrequencyIndex != other.samplingFrequencyIndex || protectionBit != other.protectionBit ||
         layer != other.layer;
}

}  // namespace SPL_AES
