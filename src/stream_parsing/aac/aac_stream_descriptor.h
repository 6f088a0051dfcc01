// The AAC descriptor: the ADTS probe and the LATM probe, and afterwards the record of the stream that
// detection hands on (reference header with rate and channels, the first frame's bytes, the LATM flag).
// Owned by its detector, or by the typed stream and registry entry it is copied into.
#pragma once

#include <cstdint>

#include "stream_parsing/aac/aac_header.h"
#include "stream_parsing/detection/base_stream_detector.h"

namespace SPL_AAC {

class AACParser;

class AACStreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // ADTS frames that must agree before the probe accepts (unless the buffer ends first).
  static constexpr uint32_t kFramesToConfirm = 6;
  // The 11-bit LOAS syncword (ISO/IEC 14496-3, 1.7.2).
  static constexpr uint32_t kLoasSyncword = 0x2B7;

  AACStreamDescriptor() = default;
  AACStreamDescriptor(const AACStreamDescriptor& other) : BaseStreamDetector(other) { CopyFields(other); }
  AACStreamDescriptor& operator=(const AACStreamDescriptor& other) {
    if (this == &other) return *this;
    BaseStreamDetector::operator=(other);
    CopyFields(other);
    return *this;
  }

  // The ADTS probe: a run of frames, each one frame length after the previous (strict) and agreeing in
  // rate and channels. A candidate whose run breaks gives way to the next one.
  bool Detect(const uint8_t* data, uint32_t size, bool strict);
  // The LATM probe over one LOAS frame at the start of a packet: it must carry its own StreamMuxConfig.
  bool DetectLATM(const uint8_t* data, uint32_t size);

  const AACHdr& GetHeader() const { return header; }
  uint32_t GetSamplingRate() const { return header.samplingRate; }
  uint8_t GetChannels() const { return header.channels; }
  uint8_t IsLATM() const { return latm; }
  // The first byte a later probe still needs; always null after these probes.
  const uint8_t* GetResumePosition() const { return resume; }

 private:
  void CopyFields(const AACStreamDescriptor& other) {
    header = other.header;
    latm = other.latm;
  }
  enum class Run { kAgreed, kBroken, kOutOfData };
  bool FindReferenceFrame(AACParser& parser, const uint8_t** frame);
  // Follows the frames from first, whose header is the reference header, within data.
  Run FollowFrames(const uint8_t* first, const uint8_t* data, uint32_t size, bool strict);

  AACHdr header;
  uint8_t latm = 0;
  const uint8_t* resume = nullptr;
};

}  // namespace SPL_AAC
