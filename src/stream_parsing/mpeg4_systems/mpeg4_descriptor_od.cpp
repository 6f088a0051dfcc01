/*
 * Keeps an object descriptor together with the elementary streams it owns. Parse reads the ID and
 * the URL flag, then runs Walk over the rest of the body, and each stream found comes back through
 * OnES as a heap copy. Assignment clones through the same method, and Update merges the streams of
 * another descriptor into the list.
 */
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_od.h"

#include <new>

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_frame.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_writer.h"

namespace SPL_MPEG4 {

// The list owns its streams through unique_ptr, so each one is cloned. depth is not copied.
MPEG4DescriptorOD& MPEG4DescriptorOD::operator=(const MPEG4DescriptorOD& other) {
  // Without this test Reset would empty the very list about to be copied.
  if (this == &other) return *this;
  Reset();
  ObjectDescriptorID = other.ObjectDescriptorID;
  URL_Flag = other.URL_Flag;
  valid = other.valid;
  for (const auto& es : other.esDescriptors) OnES(*es);
  return *this;
}

// es may be the walker's scratch record, so it is copied. A failed allocation drops the stream
// silently.
void MPEG4DescriptorOD::OnES(const MPEG4DescriptorES& es) {
  std::unique_ptr<MPEG4DescriptorES> copy(new (std::nothrow) MPEG4DescriptorES(es));
  if (copy) esDescriptors.push_back(std::move(copy));
}

void MPEG4DescriptorOD::Reset() {
  ObjectDescriptorID = 0;
  URL_Flag = 0;
  esDescriptors.clear();
  valid = false;
}

// ISO/IEC 14496-1, 7.2.6.3. With URL_Flag set the URL bytes are walked like descriptors.
bool MPEG4DescriptorOD::Parse(const uint8_t* data, int32_t size, uint32_t* consumed) {
  DescriptorFrame frame;
  if (!OpenDescriptor(data, size, DescriptorTag::kObjectDescriptor, &frame)) return false;
  *consumed = frame.Consumed();
  SPL::BitstreamReader bits(false);
  bits.Init(data + frame.headerLength, static_cast<uint32_t>(size) - frame.headerLength);
  ObjectDescriptorID = static_cast<uint16_t>(bits.Read(10));
  URL_Flag = static_cast<uint8_t>(bits.ReadBit());
  valid = true;
  // Ten ID bits, the URL flag and five reserved bits, which are not read.
  constexpr uint32_t kFixedPart = 2;
  Walk(data + frame.headerLength + kFixedPart, BodyRest(frame, kFixedPart));
  return true;
}

bool MPEG4DescriptorOD::Write(SPL::BitstreamWriter& out) const {
  return WriteDescriptor(out, DescriptorTag::kObjectDescriptor, [&] {
    out.WriteBits(ObjectDescriptorID, 10);
    out.WriteBits(URL_Flag, 1);
    out.WriteBits(0x1F, 5);
    for (const auto& es : esDescriptors) {
      if (!es->Write(out)) return false;
    }
    return true;
  });
}

// Streams missing from other stay, and the ID, URL flag and valid flag of this object do not
// change. Example: holding 1 and 2 and receiving 2 and 3 leaves 1, the new 2, and 3. Replacement
// happens in place, so the order and the address of a known stream are kept.
void MPEG4DescriptorOD::Update(const MPEG4DescriptorOD& other) {
  for (const auto& arriving : other.esDescriptors) {
    MPEG4DescriptorES* kept = nullptr;
    for (const auto& es : esDescriptors) {
      if (es->ES_ID == arriving->ES_ID) {
        kept = es.get();
        break;
      }
    }
    if (kept) {
      *kept = *arriving;
    } else {
      OnES(*arriving);
    }
  }
}

}  // namespace SPL_MPEG4
