/*
 * Builds H.264 test streams bit by bit, so a test can pick the few syntax elements it cares about
 * while the rest stay fixed. Parameter set and slice payloads come from a BitWriter in the
 * standard's syntax order; Nal then escapes a payload and puts a start code before it. The slice
 * writer takes the same SPS and PPS specs as the parameter set writers, because their values
 * decide which header fields exist and how wide they are. Another path goes back from Annex B to
 * units and reframes them with lengths.
 */
#include "support/h264_bits.h"

#include <cstddef>

#include "support/emulation_prevention.h"

namespace vqtest::h264 {

Bytes Nal(uint8_t header, const Bytes& rbsp, int startCode) {
  Bytes out;
  // Worst case: escaping adds a byte for every two zeros, plus four for the start code and one for
  // the header.
  out.reserve(rbsp.size() + rbsp.size() / 2 + 5);
  if (startCode == 4) out.push_back(0);
  if (startCode >= 3) {
    out.push_back(0);
    out.push_back(0);
    out.push_back(1);
  }
  Bytes unit = {header};
  unit.insert(unit.end(), rbsp.begin(), rbsp.end());
  const Bytes escaped = InsertEmulationPrevention(unit, 1);
  out.insert(out.end(), escaped.begin(), escaped.end());
  return out;
}

std::vector<Bytes> SplitAnnexB(const Bytes& s) {
  std::vector<size_t> starts;  // offsets of the NAL header bytes
  for (size_t i = 0; i + 3 <= s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      starts.push_back(i + 3);
      i += 2;
    }
  }
  std::vector<Bytes> units;
  for (size_t k = 0; k < starts.size(); ++k) {
    // For 00 00 00 01 67 00 00 01 68 the starts are 4 and 8, so the first unit ends at 8 - 3 = 5
    // and is just 67. Stripping zeros loses no payload, since an RBSP ends with a stop bit and so
    // in a nonzero byte.
    size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : s.size();
    while (end > starts[k] && s[end - 1] == 0) --end;  // a four-byte start code's zero, trailing zeros
    units.emplace_back(s.begin() + long(starts[k]), s.begin() + long(end));
  }
  return units;
}

Bytes ToLengthPrefixed(const Bytes& annexB) {
  Bytes out;
  for (const Bytes& u : SplitAnnexB(annexB)) {
    const uint32_t n = uint32_t(u.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(n >> shift));
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

namespace {

void WriteHrd(BitWriter& w, uint32_t bitRateMinus1) {
  w.UE(0).Put(0, 4).Put(0, 4);  // one schedule, scales 0
  // With scale 0 the rate is (value + 1) * 64, so 999 means 64000 bit/s.
  w.UE(bitRateMinus1).UE(1000).Bit(false);
  w.Put(23, 5).Put(23, 5).Put(23, 5).Put(24, 5);
}

}  // namespace

Bytes SpsRbsp(const SpsSpec& s) {
  BitWriter w;
  w.Put(s.profile, 8).Put(s.constraintFlags, 8).Put(40, 8).UE(0);
  // Only these profiles carry the chroma format, bit depth and scaling fields; for others
  // chromaFormat and scalingLists are ignored.
  const bool high = s.profile == 100 || s.profile == 110 || s.profile == 122 || s.profile == 144 ||
                    s.profile == 244 || s.profile == 44 || s.profile == 83 || s.profile == 86 ||
                    s.profile == 118 || s.profile == 128 || s.profile == 138 || s.profile == 139 ||
                    s.profile == 134 || s.profile == 135;
  if (high) {
    w.UE(s.chromaFormat);
    if (s.chromaFormat == 3) w.Bit(false);
    w.UE(0).UE(0).Bit(false).Bit(s.scalingLists);
    if (s.scalingLists) {
      // The 2005 edition's High 4:4:4 (144) has eight lists whatever the chroma format.
      const int lists = s.chromaFormat == 3 && s.profile != 144 ? 12 : 8;
      for (int i = 0; i < lists; ++i) {
        w.Bit(true);
        const int n = i < 6 ? 16 : 64;
        // Deltas that make entry j equal 8 + j (so the zigzag placement can be checked).
        int last = 8;
        for (int j = 0; j < n; ++j) {
          if (i == 0 && j == 0 && s.firstScalingDelta != 0) {
            w.SE(s.firstScalingDelta);
            // Wraps as a decoder does: a delta of 4 gives 12, so the next one written is 9 - 12 =
            // -3. A delta of -8 gives 0, which ends the list at once and selects the default
            // matrix, so no more deltas may follow.
            last = ((8 + s.firstScalingDelta) % 256 + 256) % 256;
            if (last == 0) break;
            continue;
          }
          w.SE((8 + j) - last);
          last = 8 + j;
        }
      }
    }
  }
  w.UE(s.log2MaxFrameNumMinus4).UE(s.pocType);
  if (s.pocType == 0) w.UE(s.log2MaxPocLsbMinus4);
  if (s.pocType == 1) {
    w.Bit(s.deltaPocAlwaysZero).SE(s.offsetForNonRefPic).SE(0).UE(uint32_t(s.pocCycle.size()));
    for (int32_t o : s.pocCycle) w.SE(o);
  }
  // Both sizes must be at least 1, as they are stored minus one. The defaults 11 and 9 give
  // 176x144; without frameMbsOnly a map unit is two macroblocks high, giving 288 lines.
  w.UE(4).Bit(false).UE(s.widthMbs - 1).UE(s.heightMapUnits - 1).Bit(s.frameMbsOnly);
  if (!s.frameMbsOnly) w.Bit(false);
  w.Bit(true);
  const bool crop = s.cropRight || s.cropBottom;
  w.Bit(crop);
  if (crop) w.UE(0).UE(s.cropRight).UE(0).UE(s.cropBottom);
  w.Bit(s.vui);
  if (s.vui) {
    w.Bit(false).Bit(false).Bit(false).Bit(false);  // aspect, overscan, signal type, chroma location
    const bool timing = s.numUnitsInTick && s.timeScale;
    w.Bit(timing);
    if (timing) w.Put(s.numUnitsInTick, 32).Put(s.timeScale, 32).Bit(true);
    w.Bit(s.nalHrdBitRateMinus1 >= 0);
    if (s.nalHrdBitRateMinus1 >= 0) WriteHrd(w, uint32_t(s.nalHrdBitRateMinus1));
    w.Bit(s.vclHrd);
    if (s.vclHrd) WriteHrd(w, 999);
    // The low delay flag exists only when at least one HRD was written.
    if (s.nalHrdBitRateMinus1 >= 0 || s.vclHrd) w.Bit(false);
    w.Bit(s.picStruct).Bit(false);
  }
  return w.Trailing().Data();
}

Bytes PpsRbsp(const PpsSpec& p) {
  BitWriter w;
  w.UE(0).UE(0).Bit(p.cabac).Bit(p.pocPresent).UE(0);
  w.UE(p.refIdxL0).UE(p.refIdxL1).Bit(p.weightedPred).Put(p.weightedBipred, 2);
  w.SE(0).SE(0).SE(0).Bit(p.deblockingControl).Bit(false).Bit(false);
  return w.Trailing().Data();
}

Bytes SliceRbsp(const SliceSpec& s, bool idr, bool reference, const SpsSpec& sps, const PpsSpec& pps) {
  BitWriter w;
  // The width of frameNum comes from the SPS: log2MaxFrameNumMinus4 of 0 gives 4 bits, so values 0
  // to 15.
  w.UE(s.firstMb).UE(s.sliceType).UE(0).Put(s.frameNum, sps.log2MaxFrameNumMinus4 + 4);
  if (!sps.frameMbsOnly) {
    w.Bit(s.field);
    if (s.field) w.Bit(s.bottom);
  }
  if (idr) w.UE(s.idrPicId);
  if (sps.pocType == 0) {
    w.Put(s.pocLsb, sps.log2MaxPocLsbMinus4 + 4);
    if (pps.pocPresent && !s.field) w.SE(s.deltaPocBottom);
  }
  if (sps.pocType == 1 && !sps.deltaPocAlwaysZero) {
    w.SE(s.deltaPoc0);
    if (pps.pocPresent && !s.field) w.SE(0);
  }
  const uint32_t t = s.sliceType % 5;
  if (t == 1) w.Bit(true);                       // direct_spatial_mv_pred_flag
  if (t == 0 || t == 1 || t == 3) w.Bit(false);  // no override
  if (t != 2 && t != 4) w.Bit(false);            // no reordering of list 0
  if (t == 1) w.Bit(false);                      // nor of list 1
  // A weightedBipred of 2 means implicit weights, which send no table.
  if ((pps.weightedPred && (t == 0 || t == 3)) || (pps.weightedBipred == 1 && t == 1)) {
    w.UE(5).UE(5);
    // One entry per reference: the slice doesn't override the PPS counts, which are stored minus
    // one.
    const uint32_t l0 = pps.refIdxL0 + 1;
    for (uint32_t i = 0; i < l0; ++i) {
      w.Bit(true).SE(3).SE(-2);               // luma weight and offset
      w.Bit(true).SE(1).SE(2).SE(-1).SE(-2);  // chroma: two pairs
    }
    if (t == 1) {
      for (uint32_t i = 0; i <= pps.refIdxL1; ++i) w.Bit(false).Bit(false);
    }
  }
  if (reference) {
    if (idr) {
      w.Bit(false).Bit(true);  // no_output_of_prior_pics_flag, long_term_reference_flag
    } else {
      w.Bit(false);
    }
  }
  if (pps.cabac && t != 2 && t != 4) w.UE(1);
  // The PPS leaves the initial QP at 26, so this slice uses 23.
  w.SE(-3);
  if (pps.deblockingControl) w.UE(0).SE(2).SE(-1);
  w.Put(0xA5, 8);  // slice data
  return w.Trailing().Data();
}

}  // namespace vqtest::h264
