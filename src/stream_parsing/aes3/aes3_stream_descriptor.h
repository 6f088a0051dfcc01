// The SMPTE 302M descriptor: confirms a PID as AES3 audio once four packet starts in a row carry headers
// that agree in channels and sample width, and then is the stream's record (the reference header).
// Owned by its detector, or by whoever copies it on detection.
#pragma once

#include <cstdint>

#include "stream_parsing/aes3/aes3_header.h"
#include "stream_parsing/detection/base_stream_detector.h"

namespace SPL_AES3 {

class AES3StreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // Agreeing packet starts beyond which the stream counts as confirmed.
  static constexpr uint32_t kMatchesToConfirm = 3;

  AES3StreamDescriptor() = default;
  AES3StreamDescriptor(const AES3StreamDescriptor& other) : BaseStreamDetector(other), header(other.header) {}
  AES3StreamDescriptor& operator=(const AES3StreamDescriptor& other) {
    BaseStreamDetector::operator=(other);
    header = other.header;
    return *this;
  }

  void Reset() override;
  // One packet start of the PID: counts it when its header agrees with the reference, else starts again
  // from it. Reports nothing itself (false); IsConfirmed tells.
  bool CheckPacket(const uint8_t* data, uint32_t size, bool unused);
  bool IsConfirmed() const { return matchCount > kMatchesToConfirm; }

  const AES3Hdr& GetHeader() const { return header; }
  uint8_t GetChannels() const { return header.channels; }
  uint8_t GetBitsPerSample() const { return header.bitsPerSample; }
  uint32_t GetMatchCount() const { return matchCount; }

 private:
  AES3Hdr header;
  uint32_t matchCount = 0;
};

}  // namespace SPL_AES3
