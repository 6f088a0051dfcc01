/*
 * Reads and writes the SLConfigDescriptor and converts time stamps of its stream to 100-ns time.
 * Reading opens the descriptor frame, takes the predefined byte, then either reads the full field
 * layout or fills in the values a preset implies; the duration block and the start stamps follow
 * if the flags settled by then call for them. Writing goes through the same members in the same
 * order inside WriteDescriptor, which fills in the size last. Of a preset only the number is
 * written, so a reader has to derive its implied values again.
 */
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_sl_config.h"

#include <initializer_list>

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_frame.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_writer.h"
#include "stream_parsing/mpeg4_systems/mpeg4_wide_field.h"

namespace SPL_MPEG4 {

namespace {

enum class Predefined : uint8_t { kCustom = 0, kNull = 1, kMp4 = 2 };
constexpr uint32_t kSystemClockRate = 90'000;

}  // namespace

SPL::RefTime MPEG4DescriptorSLConfig::StampToTime(uint64_t stamp) const {
  // The kMp4 preset leaves a resolution of 0, so this fallback also keeps the two divisions below
  // from dividing by zero.
  const uint64_t resolution = timeStampResolution ? timeStampResolution : kSystemClockRate;
  // Whole seconds and the remainder apart, so that no stamp of up to 64 bits overflows.
  const uint64_t seconds = stamp / resolution;
  const uint64_t rest = stamp % resolution;
  // rest is smaller than a resolution of at most 32 bits, so its product fits 64 bits. At 90,000
  // ticks per second, stamp 180,045 is 2 seconds and 45 ticks: 20,000,000 + 450,000,000 / 90,000 =
  // 20,005,000.
  return static_cast<SPL::RefTime>(seconds * SPL::kUnitsPerSecond + rest * SPL::kUnitsPerSecond / resolution);
}

// ISO/IEC 14496-1, 10.2.3. Not reset first: the walker hands over a reset record.
bool MPEG4DescriptorSLConfig::Parse(const uint8_t* data, int32_t size, uint32_t* consumed) {
  DescriptorFrame frame;
  if (!OpenDescriptor(data, size, DescriptorTag::kSLConfig, &frame)) return false;
  *consumed = frame.Consumed();
  SPL::BitstreamReader bits(false);
  bits.Init(data + frame.headerLength, static_cast<uint32_t>(size) - frame.headerLength);
  predefined = static_cast<uint8_t>(bits.Read(8));
  // Has to come before the two conditional blocks below, as it settles durationFlag,
  // useTimeStampsFlag and timeStampLength, which decide what those blocks read.
  switch (static_cast<Predefined>(predefined)) {
    case Predefined::kCustom:
      useAccessUnitStartFlag = static_cast<uint8_t>(bits.ReadBit());
      useAccessUnitEndFlag = static_cast<uint8_t>(bits.ReadBit());
      useRandomAccessPointFlag = static_cast<uint8_t>(bits.ReadBit());
      hasRandomAccessUnitsOnlyFlag = static_cast<uint8_t>(bits.ReadBit());
      usePaddingFlag = static_cast<uint8_t>(bits.ReadBit());
      useTimeStampsFlag = static_cast<uint8_t>(bits.ReadBit());
      useIdleFlag = static_cast<uint8_t>(bits.ReadBit());
      durationFlag = static_cast<uint8_t>(bits.ReadBit());
      timeStampResolution = bits.Read(32);
      OCRResolution = bits.Read(32);
      timeStampLength = static_cast<uint8_t>(bits.Read(8));
      OCRLength = static_cast<uint8_t>(bits.Read(8));
      AU_Length = static_cast<uint8_t>(bits.Read(8));
      instantBitrateLength = static_cast<uint8_t>(bits.Read(8));
      degradationPriorityLength = static_cast<uint8_t>(bits.Read(4));
      AU_seqNumLength = static_cast<uint8_t>(bits.Read(5));
      packetSeqNumLength = static_cast<uint8_t>(bits.Read(5));
      bits.Skip(2);
      break;
    // With useTimeStampsFlag at 0 and a length of 32, the body goes on with two 32-bit start
    // stamps.
    case Predefined::kNull:
      useTimeStampsFlag = 0;
      timeStampResolution = 1000;
      timeStampLength = 32;
      break;
    case Predefined::kMp4:
      useTimeStampsFlag = 1;
      timeStampResolution = 0;
      timeStampLength = 0;
      break;
    // No field is set here. In a reset record both flags and timeStampLength are 0, so the start
    // stamps are read with width 0 and take no bits.
    default:
      break;
  }
  if (durationFlag) {
    timeScale = bits.Read(32);
    accessUnitDuration = static_cast<uint16_t>(bits.Read(16));
    compositionUnitDuration = static_cast<uint16_t>(bits.Read(16));
  }
  if (!useTimeStampsFlag) {
    startDecodingTimeStamp = ReadLow32(bits, timeStampLength);
    startCompositionTimeStamp = ReadLow32(bits, timeStampLength);
  }
  valid = true;
  return true;
}

bool MPEG4DescriptorSLConfig::Write(SPL::BitstreamWriter& out) const {
  return WriteDescriptor(out, DescriptorTag::kSLConfig, [&] {
    out.WriteByte(predefined);
    // Counts the start stamps only: the custom block takes 120 bits and the duration block 64,
    // both whole bytes, so nothing else can end inside a byte.
    uint32_t bitCount = 0;
    if (predefined == static_cast<uint8_t>(Predefined::kCustom)) {
      for (uint8_t flag :
           {useAccessUnitStartFlag, useAccessUnitEndFlag, useRandomAccessPointFlag,
            hasRandomAccessUnitsOnlyFlag, usePaddingFlag, useTimeStampsFlag, useIdleFlag, durationFlag}) {
        out.WriteBits(flag ? 1 : 0, 1);
      }
      out.WriteBits(timeStampResolution, 32);
      out.WriteBits(OCRResolution, 32);
      out.WriteBits(timeStampLength, 8);
      out.WriteBits(OCRLength, 8);
      out.WriteBits(AU_Length, 8);
      out.WriteBits(instantBitrateLength, 8);
      out.WriteBits(degradationPriorityLength, 4);
      out.WriteBits(AU_seqNumLength, 5);
      out.WriteBits(packetSeqNumLength, 5);
      out.WriteBits(3, 2);
    }
    if (durationFlag) {
      out.WriteBits(timeScale, 32);
      out.WriteBits(accessUnitDuration, 16);
      out.WriteBits(compositionUnitDuration, 16);
    }
    if (!useTimeStampsFlag) {
      WriteWide(out, startDecodingTimeStamp, timeStampLength);
      WriteWide(out, startCompositionTimeStamp, timeStampLength);
      // Two 13-bit stamps make 26 bits; 26 % 8 is 2, so 6 zero bits complete the fourth byte.
      bitCount = 2u * timeStampLength;
    }
    // Time stamps of odd widths leave a partial byte: it is completed so that the size counts it.
    if (bitCount % 8) out.WriteBits(0, static_cast<uint8_t>(8 - bitCount % 8));
    return true;
  });
}

}  // namespace SPL_MPEG4
