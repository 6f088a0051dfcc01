/*
 * Writes video headers and audio frames bit by bit, in the order the standards give their fields.
 * Fields a test may vary come from the arguments, and the others are fixed constants. Values go in
 * as given, reserved ones included, so the same builders make input that a parser should refuse.
 * The audio builders also work out the frame size from the header codes and fill the rest with a
 * constant byte.
 */
#include "support/mpeg_es_builders.h"

#include <algorithm>
#include <array>

namespace vqtest {

std::vector<uint8_t> SequenceHeader(const SequenceHeaderFields& f) {
  BitWriter b;
  b.Put(0x000001B3, 32).Put(f.width, 12).Put(f.height, 12).Put(f.aspect, 4).Put(f.frameRateCode, 4);
  b.Put(f.bitRateValue, 18).Put(f.marker, 1).Put(112, 10).Put(0, 1).Put(f.intraMatrix, 1);
  // The 64 matrix bytes start one bit before a byte boundary, and the second load flag fills that
  // gap. The header is thus 12 bytes without matrices and 76 with one.
  if (f.intraMatrix) {
    for (int i = 0; i < 64; ++i) b.Put(16, 8);
  }
  b.Put(f.nonIntraMatrix, 1);
  if (f.nonIntraMatrix) {
    for (int i = 0; i < 64; ++i) b.Put(16, 8);
  }
  return b.Data();
}

std::vector<uint8_t> SequenceExtension(const SequenceExtensionFields& f) {
  BitWriter b;
  b.Put(0x000001B5, 32).Put(1, 4).Put(f.profileLevel, 8).Put(f.progressive, 1).Put(f.chroma, 2);
  b.Put(f.sizeExtH, 2).Put(f.sizeExtV, 2).Put(f.bitRateExt, 12).Put(f.marker, 1).Put(0, 8);
  b.Put(f.lowDelay, 1).Put(f.rateN, 2).Put(f.rateD, 5);
  return b.Data();
}

std::vector<uint8_t> GopHeader(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t pictures,
                               uint32_t marker) {
  BitWriter b;
  b.Put(0x000001B8, 32).Put(0, 1).Put(hours, 5).Put(minutes, 6).Put(marker, 1).Put(seconds, 6);
  // The last two bits are closed_gop, set, and broken_link, clear.
  b.Put(pictures, 6).Put(1, 1).Put(0, 1);
  return b.Data();
}

std::vector<uint8_t> PictureHeader(uint32_t codingType, uint32_t temporalReference) {
  BitWriter b;
  b.Put(0x00000100, 32).Put(temporalReference, 10).Put(codingType, 3).Put(0xFFFF, 16);
  // P and B pictures carry a forward vector flag and f_code, and B pictures a backward pair as
  // well. The f_code 7 is what MPEG-2 prescribes here, as its real codes are in the picture coding
  // extension.
  if (codingType == 2 || codingType == 3) b.Put(0, 1).Put(7, 3);
  if (codingType == 3) b.Put(0, 1).Put(7, 3);
  b.Put(0, 1);  // extra_bit_picture
  return b.Data();
}

std::vector<uint8_t> PictureCodingExtension(uint32_t pictureStructure, uint32_t topFieldFirst,
                                            uint32_t repeatFirstField, uint32_t progressiveFrame) {
  BitWriter b;
  b.Put(0x000001B5, 32).Put(8, 4).Put(0xFFFF, 16).Put(0, 2).Put(pictureStructure, 2);
  b.Put(topFieldFirst, 1).Put(1, 1).Put(0, 1).Put(0, 1).Put(0, 1).Put(0, 1).Put(repeatFirstField, 1);
  b.Put(1, 1).Put(progressiveFrame, 1).Put(0, 1);
  return b.Data();
}

std::vector<uint8_t> Slice(uint32_t bytes) {
  std::vector<uint8_t> s(4 + bytes, 0x5A);
  // Gives 00 00 01 01, the start code of the first slice row. The argument counts only the filler,
  // so 32 yields 36 bytes.
  s[0] = s[1] = 0;
  s[2] = s[3] = 1;
  return s;
}

namespace {

// ISO/IEC 11172-3 table 3-B.2 and ISO/IEC 13818-3 table B.1, kbit/s.
constexpr std::array<std::array<uint16_t, 16>, 5> kAudioKbps = {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // MPEG-1 layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // MPEG-1 layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // MPEG-1 layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // MPEG-2 layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // MPEG-2 layers II, III
}};

}  // namespace

uint32_t MpegAudioFrameSize(uint32_t header) {
  const uint32_t version = (header >> 19) & 3, layer = (header >> 17) & 3, brIndex = (header >> 12) & 15;
  const uint32_t srIndex = (header >> 10) & 3, padding = (header >> 9) & 1;
  // Version 1, layer 0 and rate index 3 are reserved. Returning here also keeps the table lookups
  // below in range.
  if (version == 1 || layer == 0 || srIndex == 3) return 0;
  static constexpr uint32_t kRates[3] = {44100, 48000, 32000};
  // Version bits 3 mean MPEG-1, 2 MPEG-2 and 0 MPEG-2.5, each halving the rate of the one before:
  // 44100, 22050, 11025.
  const uint32_t rate = kRates[srIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  const size_t table = version == 3 ? 3 - layer : (layer == 3 ? 3 : 4);
  const uint32_t bitRate = kAudioKbps[table][brIndex] * 1000u;
  // Bit rate indexes 0 (free format) and 15 (forbidden) are zero in the table and give no size.
  if (bitRate == 0) return 0;
  if (layer == 3) return (12 * bitRate / rate + padding) * 4;
  // Layer III below MPEG-1 has 576 samples a frame instead of 1152, hence half the factor. For
  // 0xFFFB9000, MPEG-1 layer III at 128 kbit/s and 44100 Hz, the result is 144 * 128000 / 44100 =
  // 417.
  const uint32_t slots = layer == 1 && version != 3 ? 72 : 144;
  return slots * bitRate / rate + padding;
}

std::vector<uint8_t> MpegAudioFrame(uint32_t header) {
  // A header without a size still gets four bytes, which the loop below needs.
  std::vector<uint8_t> f(std::max<uint32_t>(4, MpegAudioFrameSize(header)), 0x55);
  for (int i = 0; i < 4; ++i) f[i] = static_cast<uint8_t>(header >> (24 - 8 * i));
  return f;
}

namespace {

// ATSC A/52 table 5.18, words per sync frame at 48, 44.1 and 32 kHz for frmsizecod / 2.
constexpr std::array<std::array<uint16_t, 3>, 19> kAc3Words = {{
    {64, 69, 96},     {80, 87, 120},      {96, 104, 144},     {112, 121, 168},    {128, 139, 192},
    {160, 174, 240},  {192, 208, 288},    {224, 243, 336},    {256, 278, 384},    {320, 348, 480},
    {384, 417, 576},  {448, 487, 672},    {512, 557, 768},    {640, 696, 960},    {768, 835, 1152},
    {896, 975, 1344}, {1024, 1114, 1536}, {1152, 1253, 1728}, {1280, 1393, 1920},
}};

}  // namespace

std::vector<uint8_t> Ac3Frame(uint32_t fscod, uint32_t frmsizecod, uint32_t acmod, uint32_t lfeon) {
  // Reserved codes fall back to 64 words, so the frame has a body although its header gives no
  // valid size.
  uint32_t words = 64;
  if (fscod < 3 && frmsizecod < 38) {
    // Only at 44.1 kHz does the low bit of frmsizecod add a word: code 8 gives 139 words, code 9
    // gives 140.
    words = kAc3Words[frmsizecod / 2][fscod] + (fscod == 1 ? (frmsizecod & 1) : 0);
  }
  BitWriter b;
  b.Put(0x0B77, 16).Put(0x1234, 16).Put(fscod, 2).Put(frmsizecod, 6).Put(8, 5).Put(0, 3).Put(acmod, 3);
  // The mix fields exist only for some channel modes, and they move lfeon: it is bit 51 for acmod
  // 1, bit 53 for acmod 2 and bit 55 for acmod 7.
  if ((acmod & 1) && acmod != 1) b.Put(1, 2);
  if (acmod & 4) b.Put(2, 2);
  if (acmod == 2) b.Put(2, 2);
  b.Put(lfeon, 1).Put(27, 5).Put(0, 1).Put(0, 1);
  std::vector<uint8_t> f = b.Data();
  // The header written so far takes at most 63 bits and the smallest frame is 128 bytes, so this
  // only lengthens.
  f.resize(words * 2u, 0x55);
  return f;
}

}  // namespace vqtest
