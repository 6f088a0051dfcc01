// The DVD LPCM descriptor: the header that stream-type detection parses at each packet start of an LPCM
// substream, kept as the stream's record (channels, rate, sample width). Owned by its substream detector,
// or by the typed stream and registry entry it is copied into.
#pragma once

#include <cstdint>

#include "stream_parsing/detection/base_stream_detector.h"
#include "stream_parsing/lpcm/lpcm_header.h"

namespace SPL_LPCM {

class LPCMStreamDescriptor : public SPL::BaseStreamDetector {
 public:
  LPCMStreamDescriptor() = default;
  LPCMStreamDescriptor(const LPCMStreamDescriptor& other) : BaseStreamDetector(other), header(other.header) {}
  LPCMStreamDescriptor& operator=(const LPCMStreamDescriptor& other) {
    BaseStreamDetector::operator=(other);
    header = other.header;
    return *this;
  }

  // Parses the header after the substream id; detected once one has parsed.
  bool ParseHeader(const uint8_t* data, uint32_t size) {
    if (!header.Parse(data, size)) return false;
    detected = 1;
    return true;
  }

  // The packet-start check of detection: the bytes after the substream id.
  static bool ParsePacketStart(SPL::BaseStreamDetector& descriptor, const uint8_t* data, uint32_t size) {
    return static_cast<LPCMStreamDescriptor&>(descriptor).ParseHeader(data, size);
  }

  LPCMHdr& GetHeader() { return header; }
  const LPCMHdr& GetHeader() const { return header; }
  uint8_t GetChannels() const { return header.channels; }
  uint32_t GetSamplingRate() const { return header.samplingRate; }
  uint8_t GetBitsPerSample() const { return header.bitsPerSample; }

 private:
  LPCMHdr header;
};

}  // namespace SPL_LPCM
