// Builders for H.264 test input: NAL units with emulation prevention and start codes, parameter sets and
// slice headers from a few named choices, and the two framings (Annex B and 4-byte length prefixes) of a
// stream.
#pragma once

#include <cstdint>
#include <vector>

#include "support/bit_writer.h"

namespace vqtest::h264 {

// A NAL unit: start code (4 or 3 bytes, or none for 0), header byte, the RBSP with emulation prevention.
Bytes Nal(uint8_t header, const Bytes& rbsp, int startCode = 4);

// The NAL units of an Annex B stream, without their start codes.
std::vector<Bytes> SplitAnnexB(const Bytes& stream);
// The same units, each behind a 4-byte big-endian length.
Bytes ToLengthPrefixed(const Bytes& annexB);

struct SpsSpec {
  uint8_t profile = 100;
  uint8_t constraintFlags = 0;  // the six flags and two reserved bits, as one byte
  uint32_t chromaFormat = 1;
  bool scalingLists = false;
  int32_t firstScalingDelta = 0;  // when not 0, the first delta_scale of the first list
  uint32_t log2MaxFrameNumMinus4 = 0;
  uint32_t pocType = 0;
  uint32_t log2MaxPocLsbMinus4 = 0;
  std::vector<int32_t> pocCycle;  // offset_for_ref_frame of type 1
  bool deltaPocAlwaysZero = false;
  int32_t offsetForNonRefPic = 0;
  uint32_t widthMbs = 11;
  uint32_t heightMapUnits = 9;
  bool frameMbsOnly = true;
  uint32_t cropRight = 0, cropBottom = 0;
  bool vui = false;
  uint32_t numUnitsInTick = 0, timeScale = 0;  // timing when both are not 0
  int nalHrdBitRateMinus1 = -1;                // NAL HRD with bit_rate_scale 0 when not negative
  bool vclHrd = false;
  bool picStruct = false;
};
Bytes SpsRbsp(const SpsSpec& spec);

struct PpsSpec {
  bool cabac = false;
  bool pocPresent = false;
  uint32_t refIdxL0 = 0, refIdxL1 = 0;
  bool weightedPred = false;
  uint32_t weightedBipred = 0;
  bool deblockingControl = false;
};
Bytes PpsRbsp(const PpsSpec& spec);

struct SliceSpec {
  uint32_t firstMb = 0;
  uint32_t sliceType = 7;  // I, all slices of the picture
  uint32_t frameNum = 0;
  bool field = false, bottom = false;
  uint32_t idrPicId = 0;
  uint32_t pocLsb = 0;
  int32_t deltaPocBottom = 0;
  int32_t deltaPoc0 = 0;
};
// The slice header and a byte of slice data, for the parameter sets of the two specs.
Bytes SliceRbsp(const SliceSpec& slice, bool idr, bool reference, const SpsSpec& sps, const PpsSpec& pps);

}  // namespace vqtest::h264
