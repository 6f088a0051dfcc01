/*
 * Turns the start of an AC-3 sync frame into sampling rate, sizes, duration and channel count.
 * Parse looks up the rate and size codes in the tables first, then reads bit fields whose presence
 * depends on acmod and on flag bits. Only a parse that reaches the end marks the header valid; an
 * earlier exit can leave fields such as frameSize filled, so callers must go by the result.
 */
#include "stream_parsing/ac3/sync_frame_header.h"

#include <array>

#include "stream_parsing/core/bitstream_reader.h"

namespace SPL_AC3 {
namespace {

// Rows come in pairs of equal bit rate that differ only in the 44.1 kHz size.
struct FrameSizeCode {
  uint16_t kbps;
  std::array<uint16_t, 3> words;  // 16-bit words per sync frame at 48, 44.1 and 32 kHz
};

// ATSC A/52, table 5.18.
constexpr std::array<FrameSizeCode, 38> kFrameSizeCodes = {{
    {32, {64, 69, 96}},        {32, {64, 70, 96}},        {40, {80, 87, 120}},
    {40, {80, 88, 120}},       {48, {96, 104, 144}},      {48, {96, 105, 144}},
    {56, {112, 121, 168}},     {56, {112, 122, 168}},     {64, {128, 139, 192}},
    {64, {128, 140, 192}},     {80, {160, 174, 240}},     {80, {160, 175, 240}},
    {96, {192, 208, 288}},     {96, {192, 209, 288}},     {112, {224, 243, 336}},
    {112, {224, 244, 336}},    {128, {256, 278, 384}},    {128, {256, 279, 384}},
    {160, {320, 348, 480}},    {160, {320, 349, 480}},    {192, {384, 417, 576}},
    {192, {384, 418, 576}},    {224, {448, 487, 672}},    {224, {448, 488, 672}},
    {256, {512, 557, 768}},    {256, {512, 558, 768}},    {320, {640, 696, 960}},
    {320, {640, 697, 960}},    {384, {768, 835, 1152}},   {384, {768, 836, 1152}},
    {448, {896, 975, 1344}},   {448, {896, 976, 1344}},   {512, {1024, 1114, 1536}},
    {512, {1024, 1115, 1536}}, {576, {1152, 1253, 1728}}, {576, {1152, 1254, 1728}},
    {640, {1280, 1393, 1920}}, {640, {1280, 1394, 1920}},
}};

constexpr std::array<uint16_t, 3> kSamplingRate = {48000, 44100, 32000};

// Full-bandwidth channels for acmod (A/52, table 5.8): 1+1, 1/0, 2/0, 3/0, 2/1, 3/1, 2/2, 3/2.
constexpr std::array<uint8_t, 8> kFullBandwidthChannels = {2, 1, 2, 3, 3, 4, 4, 5};

constexpr uint32_t kSamplesPerFrame = 1536;  // six audio blocks of 256

}  // namespace

// ATSC A/52, 5.3.1 and 5.3.2; bsi is read up to langcod.
bool AC3Hdr::Parse(const uint8_t* data, uint32_t size) {
  *this = AC3Hdr();  // fields that this frame does not carry read as 0
  if (size < 2 || !IsSyncWord(data)) return false;
  byteOrder = 1;
  SPL::BitstreamReader bits(false);
  bits.Init(data + 2, size - 2);
  crc1 = static_cast<uint16_t>(bits.Read(16));
  fscod = static_cast<uint8_t>(bits.Read(2));
  frmsizecod = static_cast<uint8_t>(bits.Read(6));
  // Keeps both table lookups in range: fscod 3 and frmsizecod 38 to 63 have no entry.
  if (bits.Overrun() || fscod >= kSamplingRate.size() || frmsizecod >= kFrameSizeCodes.size()) return false;
  samplingRate = kSamplingRate[fscod];
  const FrameSizeCode& row = kFrameSizeCodes[frmsizecod];
  // Words become bytes: frmsizecod 28 at 48 kHz gives 768 words, so 1536 bytes at 384000 bit/s.
  frameSize = static_cast<uint16_t>(row.words[fscod] * 2);
  bitRate = row.kbps * 1000u;
  // The product, 15,360,000,000, needs 64 bits. At 48 kHz the result is 320000, or 32 ms; at 44.1
  // kHz the division truncates to 348299.
  duration = int64_t{kSamplesPerFrame} * 10'000'000 / samplingRate;

  bsid = static_cast<uint8_t>(bits.Read(5));
  bsmod = static_cast<uint8_t>(bits.Read(3));
  acmod = static_cast<uint8_t>(bits.Read(3));
  // These optional fields must be read in this order, or lfeon and all behind it shift. acmod 7
  // (3/2) reads both mix levels, acmod 2 only dsurmod, acmod 1 none.
  if ((acmod & 1) && acmod != 1) cmixlev = static_cast<uint8_t>(bits.Read(2));  // three front channels
  if (acmod & 4) surmixlev = static_cast<uint8_t>(bits.Read(2));                // a surround channel
  if (acmod == 2) dsurmod = static_cast<uint8_t>(bits.Read(2));                 // 2/0
  lfeon = static_cast<uint8_t>(bits.ReadBit());
  dialnorm = static_cast<uint8_t>(bits.Read(5));
  compre = static_cast<uint8_t>(bits.ReadBit());
  if (compre) compr = static_cast<uint8_t>(bits.Read(8));
  langcode = static_cast<uint8_t>(bits.ReadBit());
  if (langcode) langcod = static_cast<uint8_t>(bits.Read(8));
  // The longest path reads 63 bits behind the sync word, so ten bytes in total are enough for any
  // header.
  if (bits.Overrun()) return false;
  channels = static_cast<uint8_t>(kFullBandwidthChannels[acmod] + lfeon);
  return SetValid(true);
}

// Compares decoded values, not codes: frmsizecod 28 and 29 both mean 384000 bit/s and so agree.
bool AC3Hdr::Differs(const AC3Hdr& other) const {
  if (!IsValid() || !other.IsValid()) return true;
  return samplingRate != other.samplingRate || bitRate != other.bitRate;
}

}  // namespace SPL_AC3
