/*
 * Reads the payload lengths that the stream mux configuration calls for, into arrays indexed by
 * stream. Parse picks one of two layouts: the layers of each program in order, or a list of chunks
 * that each name their stream. ParseStream then reads the form that the stream's frame length type
 * asks for, so the configuration must have been parsed beforehand.
 */
#include "stream_parsing/aac/aac_payload_length_info.h"

#include "stream_parsing/aac/aac_stream_mux_config.h"
#include "stream_parsing/core/bitstream_reader.h"

namespace SPL_AAC {
namespace {

constexpr bool HasCodedSlotLength(uint8_t type) {
  return type == uint8_t(LatmFrameLengthType::kCelpFixed) ||
         type == uint8_t(LatmFrameLengthType::kCelpOneOfFour) ||
         type == uint8_t(LatmFrameLengthType::kHvxcOneOfFour);
}

}  // namespace

void AACPayloadLengthInfo::Reset() { *this = AACPayloadLengthInfo(); }

void AACPayloadLengthInfo::ParseStream(SPL::BitstreamReader& bits, uint8_t frameLengthType, uint32_t stream,
                                       bool withAuEnd) {
  if (frameLengthType == uint8_t(LatmFrameLengthType::kVariable)) {
    // MuxSlotLengthBytes: bytes of 255 continue the sum; the loop ends with the data.
    uint32_t length = 0;
    uint32_t part = 0;
    // Bytes 255, 255, 10 give 520; a length of exactly 255 is sent as 255, 0, since the zero ends
    // the run.
    do {
      part = bits.Read(8);
      length += part;
    } while (part == 255 && !bits.Overrun());
    slotLengthBytes[stream] = static_cast<uint16_t>(length);
    if (withAuEnd) auEndFlag[stream] = static_cast<uint8_t>(bits.ReadBit());
  } else if (HasCodedSlotLength(frameLengthType)) {
    slotLengthCoded[stream] = static_cast<uint8_t>(bits.Read(2));
  }
}

// ISO/IEC 14496-3, 1.7.3.1, table 1.44.
bool AACPayloadLengthInfo::Parse(SPL::BitstreamReader& bits, const AACLATMStreamMuxConfig& config) {
  Reset();
  if (config.allStreamsSameTimeFraming) {
    // numProgram and numLayer hold counts less one, hence the inclusive bounds; 0 still visits
    // one.
    for (uint32_t program = 0; program <= config.numProgram; ++program) {
      for (uint32_t layer = 0; layer <= config.numLayer[program]; ++layer) {
        const uint8_t stream = config.streamId[program][layer];
        ParseStream(bits, config.frameLengthType[stream], stream, false);
      }
    }
  } else {
    // Four bits with an inclusive loop give 1 to 16 chunks, which at most fills the kMaxChunks
    // entries.
    const uint32_t numChunk = bits.Read(4);
    for (uint32_t chunk = 0; chunk <= numChunk; ++chunk) {
      const uint32_t stream = bits.Read(4);  // streamIndx
      chunkProgram[chunk] = config.programOfStream[stream];
      chunkLayer[chunk] = config.layerOfStream[stream];
      ParseStream(bits, config.frameLengthType[stream], stream, true);
    }
  }
  return SetValid(!bits.Overrun());
}

bool AACPayloadLengthInfo::ParseBuffer(const uint8_t* data, uint32_t size,
                                       const AACLATMStreamMuxConfig& config) {
  SPL::BitstreamReader bits(data, size);
  return Parse(bits, config);
}

}  // namespace SPL_AAC
