#include "stream_parsing/aac/aac_stream_descriptor.h"

#include <algorithm>

#include "stream_parsing/aac/aac_parser.h"
#include "stream_parsing/aac/aac_payload_length_info.h"
#include "stream_parsing/aac/aac_stream_mux_config.h"
#include "stream_parsing/core/bitstream_reader.h"

namespace SPL_AAC {

// The first syncword whose header parses becomes the reference frame.
bool AACStreamDescriptor::FindReferenceFrame(AACParser& parser, const uint8_t** frame) {
  while (const uint8_t* unit = parser.FindNext()) {
    if (header.Parse(unit, parser.GetUnitSize())) {
      *frame = unit;
      return true;
    }
  }
  return false;
}

bool AACStreamDescriptor::Detect(const uint8_t* data, uint32_t size, bool strict) {
  resume = nullptr;
  latm = 0;
  AACParser parser;
  parser.SetData(data, size);
  const uint8_t* previous = nullptr;
  if (!FindReferenceFrame(parser, &previous)) return false;
  uint32_t count = 0;
  for (;;) {
    parser.Skip(header.frameLength);  // from the start of the previous frame
    const uint8_t* frame = parser.FindNext();
    if (!frame) return false;
    if (strict && frame != previous + header.frameLength) return false;
    AACHdr next;
    if (!next.Parse(frame, parser.GetUnitSize())) return false;
    if (next.Differs(header)) {
      if (strict) return false;
      header = next;
      previous = frame;
      continue;
    }
    ++count;
    const uint32_t left = size - static_cast<uint32_t>(frame - data);  // more than 10: the scanner's margin
    if (count >= kFramesToConfirm || left - 4 < 2u * next.frameLength) {
      // The frame may run past the end of the buffer: keep what there is of it.
      SetHeaderBytes(frame, std::min<uint32_t>(next.frameLength, left));
      header = next;
      detected = 1;
      return true;
    }
    header = next;
    previous = frame;
  }
}

// ISO/IEC 14496-3, 1.7.2 (AudioSyncStream) and 1.7.3 (AudioMuxElement with muxConfigPresent 1).
bool AACStreamDescriptor::DetectLATM(const uint8_t* data, uint32_t size) {
  resume = nullptr;
  SPL::BitstreamReader bits(data, size);
  if (size < 3 || bits.Read(11) != kLoasSyncword) return false;
  const uint32_t frameSize = 3 + bits.Read(13);  // audioMuxLengthBytes after the three-byte sync layer
  // useSameStreamMux: the frame relies on a configuration sent earlier, which this probe has not seen.
  if (bits.ReadBit()) return false;
  AACLATMStreamMuxConfig config;
  if (!config.Parse(bits)) return false;
  const AACAudioSpecificConfig& audio = config.streamConfig[0];
  if (!audio.IsValid() || audio.OutputSamplingRate() == 0 || audio.FrameDuration() == 0) return false;
  // The first subframe's PayloadLengthInfo follows the configuration; what it announces must fit.
  AACPayloadLengthInfo lengths;
  if (!lengths.Parse(bits, config)) return false;
  uint32_t used = bits.GetConsumedBytes();
  if (config.frameLengthType[0] == uint8_t(LatmFrameLengthType::kVariable))
    used += lengths.slotLengthBytes[0];
  if (used > frameSize) return false;
  // A following frame that lies inside the buffer must begin with the syncword.
  if (frameSize + 2 <= size && (uint32_t{data[frameSize]} << 3 | data[frameSize + 1] >> 5) != kLoasSyncword) {
    return false;
  }
  header.SetFromConfig(audio);
  SetHeaderBytes(data, std::min(bits.GetConsumedBytes() + 5, size));
  latm = 1;
  detected = 1;
  return true;
}

}  // namespace SPL_AAC
