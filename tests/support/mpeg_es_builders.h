// Builders of MPEG-1/2 video units, MPEG audio frames and AC-3 sync frames for the elementary-stream tests
// and fuzz seeds.
#pragma once

#include <cstdint>
#include <vector>

#include "support/bit_writer.h"

namespace vqtest {

// MPEG-1/2 video units (ISO/IEC 13818-2), each from its start code on.
struct SequenceHeaderFields {
  uint32_t width = 352, height = 288, aspect = 1, frameRateCode = 3, bitRateValue = 3750;
  uint32_t marker = 1;
  bool intraMatrix = false, nonIntraMatrix = false;
};
std::vector<uint8_t> SequenceHeader(const SequenceHeaderFields& f = {});
struct SequenceExtensionFields {
  uint32_t profileLevel = 0x48, progressive = 1, chroma = 1, sizeExtH = 0, sizeExtV = 0, bitRateExt = 0;
  uint32_t marker = 1, lowDelay = 0, rateN = 0, rateD = 0;
};
std::vector<uint8_t> SequenceExtension(const SequenceExtensionFields& f = {});
std::vector<uint8_t> GopHeader(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t pictures,
                               uint32_t marker = 1);
// A picture header of coding type 1 (I) to 4 (D), or any 3-bit value for refusals.
std::vector<uint8_t> PictureHeader(uint32_t codingType, uint32_t temporalReference = 0);
std::vector<uint8_t> PictureCodingExtension(uint32_t pictureStructure = 3, uint32_t topFieldFirst = 0,
                                            uint32_t repeatFirstField = 0, uint32_t progressiveFrame = 1);
// A slice start code with filler bytes that hold no start code.
std::vector<uint8_t> Slice(uint32_t bytes = 32);

// An MPEG audio frame (ISO/IEC 11172-3, 2.4.1.3) of the size its header gives, filled with 0x55.
std::vector<uint8_t> MpegAudioFrame(uint32_t header);
// The size of that frame (layer I, II and III, MPEG-1, 2 and 2.5), 0 for a header that has none.
uint32_t MpegAudioFrameSize(uint32_t header);

// An AC-3 sync frame (ATSC A/52, 5.3) for fscod, frmsizecod, acmod and lfeon, filled with 0x55.
std::vector<uint8_t> Ac3Frame(uint32_t fscod, uint32_t frmsizecod, uint32_t acmod = 2, uint32_t lfeon = 0);

}  // namespace vqtest
