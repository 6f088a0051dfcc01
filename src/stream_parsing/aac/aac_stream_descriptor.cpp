#include "stream_parsing/aac/aac_stream_descriptor.h"

#include <algorithm>

#include "stream_parsing/aac/aac_parser.h"
#include "stream_parsing/aac/aac_payload_length_info.h"
#include "stream_parsing/aac/aac_stream_mux_config.h"
#include "stream_parsing/core/bitstream_reader.h"

namespace SPL_AAC {

namespace {

// Candidates whose run breaks (a false syncword in a tag or in frame data, a tag between two frames) before
// the probe gives up, so that a buffer full of false syncwords is refused soon.
constexpr uint32_t kMaxBrokenRuns = 64;

}  // namespace

// The next syncword whose header parses becomes the reference frame.
bool AACStreamDescriptor::FindReferenceFrame(AACParser& parser, const uint8_t** frame) {
  while (const uint8_t* unit = parser.FindNext()) {
    if (header.Parse(unit, parser.GetUnitSize())) {
      *frame = unit;
      return true;
    }
  }
  return false;
}

AACStreamDescriptor::Run AACStreamDescriptor::FollowFrames(const uint8_t* first, const uint8_t* data,
                                                           uint32_t size, bool strict) {
  const uint8_t* const end = data + size;
  AACParser parser;
  parser.SetData(first, static_cast<uint32_t>(end - first));
  parser.FindNext();
  const uint8_t* previous = first;
  uint32_t count = 0;
  for (;;) {
    const uint8_t* frame = nullptr;
    if (strict) {
      // Only where the next frame must begin: no search, so each candidate costs at most seven parses.
      const uint8_t* expected = previous + header.frameLength;
      if (end - expected <= int64_t{AACParser::kMinRemaining}) return Run::kOutOfData;
      if (!AACHdr::IsSyncword(expected)) return Run::kBroken;
      frame = expected;
    } else {
      parser.Skip(header.frameLength);  // from the start of the previous frame
      frame = parser.FindNext();
      if (!frame) return Run::kOutOfData;
    }
    AACHdr next;
    if (!next.Parse(frame, static_cast<uint32_t>(end - frame))) return Run::kBroken;
    if (next.Differs(header)) {
      if (strict) return Run::kBroken;
      header = next;
      previous = frame;
      continue;
    }
    ++count;
    const uint32_t left = static_cast<uint32_t>(end - frame);  // more than 10: the scanner's margin
    if (count >= kFramesToConfirm || left - 4 < 2u * next.frameLength) {
      // The frame may run past the end of the buffer: keep what there is of it.
      SetHeaderBytes(frame, std::min<uint32_t>(next.frameLength, left));
      header = next;
      return Run::kAgreed;
    }
    header = next;
    previous = frame;
  }
}

bool AACStreamDescriptor::Detect(const uint8_t* data, uint32_t size, bool strict) {
  resume = nullptr;
  latm = 0;
  AACParser candidates;
  candidates.SetData(data, size);
  const uint8_t* first = nullptr;
  for (uint32_t broken = 0; broken <= kMaxBrokenRuns && FindReferenceFrame(candidates, &first); ++broken) {
    switch (FollowFrames(first, data, size, strict)) {
      case Run::kAgreed:
        detected = 1;
        return true;
      case Run::kOutOfData:
        return false;
      case Run::kBroken:
        break;  // the next candidate after this one
    }
  }
  return false;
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
