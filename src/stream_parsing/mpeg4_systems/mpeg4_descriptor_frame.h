// The frame that every ISO/IEC 14496-1 descriptor shares: a tag byte and sizeOfInstance in its expandable
// form (8.3.3), followed by the body. Used by the descriptor records of this folder only.
#pragma once

#include <cstdint>

namespace SPL_MPEG4 {

// Descriptor tags: ISO/IEC 14496-1, 7.2.2.1, and the IOD_descriptor of ISO/IEC 13818-1, 2.6.40.
enum class DescriptorTag : uint8_t {
  kObjectDescriptor = 0x01,
  kInitialObjectDescriptor = 0x02,
  kESDescriptor = 0x03,
  kDecoderConfig = 0x04,
  kDecoderSpecificInfo = 0x05,
  kSLConfig = 0x06,
  kIODDescriptor = 0x1D,
};

// streamType values of the DecoderConfigDescriptor (ISO/IEC 14496-1, table 6).
enum class StreamType : uint8_t {
  kObjectDescriptor = 1,
  kSceneDescription = 3,
  kVisual = 4,
  kAudio = 5,
};

// objectTypeIndication values that select a DecoderSpecificInfo form (ISO/IEC 14496-1, table 5).
inline constexpr uint8_t kObjectTypeAVC = 0x21;
inline constexpr uint8_t kObjectTypeAudio = 0x40;

struct DescriptorFrame {
  uint32_t headerLength = 0;  // the tag and every byte of sizeOfInstance
  uint32_t bodySize = 0;      // sizeOfInstance as declared
  uint32_t available = 0;     // body bytes actually present: min(bodySize, bytes given - headerLength)
  uint32_t Consumed() const { return headerLength + bodySize; }
};

// Opens the descriptor at data: false when fewer than 4 bytes are given or the tag is not the one asked for.
// sizeOfInstance takes up to four bytes, each but the last with 0x80 set; a size cut by the end of the bytes
// ends where they end.
inline bool OpenDescriptor(const uint8_t* data, int32_t size, DescriptorTag tag, DescriptorFrame* frame) {
  if (size < 4 || data[0] != static_cast<uint8_t>(tag)) return false;
  uint32_t length = 0;
  uint32_t at = 1;
  for (uint32_t n = 0; n < 4 && at < static_cast<uint32_t>(size); ++n) {
    const uint8_t b = data[at++];
    length = (length << 7) | (b & 0x7F);
    if (!(b & 0x80)) break;
  }
  frame->headerLength = at;
  frame->bodySize = length;
  const uint32_t left = static_cast<uint32_t>(size) - at;
  frame->available = length < left ? length : left;
  return true;
}

// Bytes from `at` within a body of `available` bytes, never negative.
inline int32_t BodyRest(const DescriptorFrame& frame, uint32_t at) {
  return at < frame.available ? static_cast<int32_t>(frame.available - at) : 0;
}

}  // namespace SPL_MPEG4
