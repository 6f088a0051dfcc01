// Emits one descriptor frame: the tag, a size byte filled in once the body is written, and the body.
// Internal to the descriptor writers of this folder.
#pragma once

#include <cstdint>

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_frame.h"

namespace SPL_MPEG4 {

// A body longer than 127 bytes cannot stand in one size byte (a set high bit announces a further size
// byte, ISO/IEC 14496-1, 8.3.3), so such a descriptor is refused rather than written wrongly; so is one that
// does not fit the writer's buffer.
inline constexpr uint32_t kMaxWrittenBody = 127;

template <class Body>
bool WriteDescriptor(SPL::BitstreamWriter& out, DescriptorTag tag, Body&& body) {
  out.WriteByte(static_cast<uint8_t>(tag));
  const uint32_t sizeAt = out.GetPosition();
  out.SkipBytes(1);
  const uint32_t start = out.GetPosition();
  if (!body()) return false;
  const uint32_t end = out.GetPosition();
  if (end - start > kMaxWrittenBody || out.Overflowed()) return false;
  out.Seek(sizeAt);
  out.WriteByte(static_cast<uint8_t>(end - start));
  out.Seek(end);
  return true;
}

}  // namespace SPL_MPEG4
