#include "stream_parsing/aes3/aes3_stream_descriptor.h"

namespace SPL_AES3 {

void AES3StreamDescriptor::Reset() {
  matchCount = 0;
  BaseStreamDetector::Reset();
}

bool AES3StreamDescriptor::CheckPacket(const uint8_t* data, uint32_t size, bool /*unused*/) {
  AES3Hdr next;
  if (!next.Parse(data, size)) {
    Reset();
    return false;
  }
  if (header.Differs(next)) {
    header = next;
    matchCount = 0;
  }
  ++matchCount;
  // Confirmed streams are detected, so that the copies detection hands on say so too.
  if (IsConfirmed()) detected = 1;
  return false;
}

}  // namespace SPL_AES3
