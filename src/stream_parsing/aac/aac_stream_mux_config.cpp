/*
 * Parses a LATM StreamMuxConfig into tables indexed by stream. Parse clears the record, reads the
 * program and layer counts, and calls ParseLayer once per program and layer in bitstream order;
 * each call takes the next stream index. Fields that are not kept are still skipped at their exact
 * width, since every later read depends on the bit position. After a failure the tables stay
 * partly filled and the record stays not valid.
 */
#include "stream_parsing/aac/aac_stream_mux_config.h"

#include "stream_parsing/core/bitstream_reader.h"

namespace SPL_AAC {

void AACLATMStreamMuxConfig::Reset() { *this = AACLATMStreamMuxConfig(); }

// ISO/IEC 14496-3, 1.7.3.1, table 1.42, for audioMuxVersion 0. The coreFrameOffset of streams that do not
// share the time framing is not read.
bool AACLATMStreamMuxConfig::Parse(SPL::BitstreamReader& bits) {
  Reset();
  if (bits.ReadBit()) return false;  // audioMuxVersion 1 is not supported
  allStreamsSameTimeFraming = static_cast<uint8_t>(bits.ReadBit());
  numSubFrames = static_cast<uint8_t>(bits.Read(6));
  numProgram = static_cast<uint8_t>(bits.Read(4));
  for (uint32_t program = 0; program <= numProgram; ++program) {
    numLayer[program] = static_cast<uint8_t>(bits.Read(3));
    for (uint32_t layer = 0; layer <= numLayer[program]; ++layer) {
      if (!ParseLayer(bits, program, layer)) return false;
    }
  }
  if (bits.ReadBit()) {  // otherDataPresent: otherDataLenBits in escaped bytes
    while (!bits.Overrun() && bits.ReadBit()) bits.Skip(8);
    bits.Skip(8);
  }
  if (bits.ReadBit()) bits.Skip(8);  // crcCheckPresent: crcCheckSum
  return SetValid(!bits.Overrun());
}

bool AACLATMStreamMuxConfig::ParseLayer(SPL::BitstreamReader& bits, uint32_t program, uint32_t layer) {
  // Parse has reset streamCount, so indices start at 0. With at most 16 programs of 8 layers they
  // end at 127, inside the 256 entries.
  const uint32_t index = streamCount++;
  programOfStream[index] = static_cast<uint8_t>(program);
  layerOfStream[index] = static_cast<uint8_t>(layer);
  streamId[program][layer] = static_cast<uint8_t>(index);
  // The very first stream has no predecessor and carries no useSameConfig bit; the short circuit
  // keeps one from being read there.
  const bool useSameConfig = (program != 0 || layer != 0) && bits.ReadBit();
  if (!useSameConfig && !streamConfig[index].Parse(bits)) return false;
  frameLengthType[index] = static_cast<uint8_t>(bits.Read(3));
  switch (static_cast<LatmFrameLengthType>(frameLengthType[index])) {
    case LatmFrameLengthType::kVariable:
      bits.Skip(8);
      break;  // latmBufferFullness
    case LatmFrameLengthType::kFixed:
      bits.Skip(9);
      break;  // frameLength
    case LatmFrameLengthType::kReserved:
      // No width is known to skip here, so the layers behind could not be read in step.
      return false;
    case LatmFrameLengthType::kCelpFixed:
    case LatmFrameLengthType::kCelpTwoRates:
    case LatmFrameLengthType::kCelpOneOfFour:
      bits.Skip(6);
      break;  // CELPframeLengthTableIndex
    case LatmFrameLengthType::kHvxcFixed:
    case LatmFrameLengthType::kHvxcOneOfFour:
      bits.Skip(1);
      break;  // HVXCframeLengthTableIndex
  }
  return !bits.Overrun();
}

bool AACLATMStreamMuxConfig::ParseBuffer(const uint8_t* data, uint32_t size) {
  SPL::BitstreamReader bits(data, size);
  return Parse(bits);
}

}  // namespace SPL_AAC
