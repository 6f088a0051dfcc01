/*
 * Reads the two nested headers of an IOD_descriptor and gathers the elementary streams that
 * follow. Parse takes the outer labels, opens the inner descriptor, reads its profile fields and
 * then runs Walk, which delivers each stream to OnES. OnES appends a heap copy to esDescriptors,
 * where FindES looks streams up by ES_ID.
 */
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_iod.h"

#include <new>

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_frame.h"

namespace SPL_MPEG4 {

namespace {

constexpr uint32_t kLabelsEnd = 4;  // tag, descriptor_length, Scope_of_IOD_label, IOD_label
// Ten ID bits, two flags and four skipped bits make 2 bytes, followed by five profile bytes.
constexpr uint32_t kFixedPart = 7;  // ObjectDescriptorID to the last profile byte

}  // namespace

// The walker resets its record after this call, so a copy has to be kept. If the copy cannot be
// allocated, the stream is left out without a report.
void MPEG4DescriptorIOD::OnES(const MPEG4DescriptorES& es) {
  std::unique_ptr<MPEG4DescriptorES> copy(new (std::nothrow) MPEG4DescriptorES(es));
  if (copy) esDescriptors.push_back(std::move(copy));
}

// ISO/IEC 13818-1, 2.6.40 around ISO/IEC 14496-1, 7.2.6.4. The IOD_descriptor's own length is one byte; the
// InitialObjectDescriptor's sizeOfInstance takes the expandable form.
bool MPEG4DescriptorIOD::Parse(const uint8_t* data, int32_t size, uint32_t* consumed) {
  if (size < static_cast<int32_t>(kLabelsEnd) ||
      data[0] != static_cast<uint8_t>(DescriptorTag::kIODDescriptor)) {
    return false;
  }
  *consumed = static_cast<uint32_t>(data[1]) + 2;
  Scope_of_IOD_label = data[2];
  IOD_label = data[3];
  DescriptorFrame frame;
  // When this fails, consumed and both labels have already been set, while the stream list still
  // holds the result of an earlier Parse.
  if (!OpenDescriptor(data + kLabelsEnd, size - static_cast<int32_t>(kLabelsEnd),
                      DescriptorTag::kInitialObjectDescriptor, &frame)) {
    return false;
  }
  const uint32_t fields = kLabelsEnd + frame.headerLength;
  SPL::BitstreamReader bits(false);
  bits.Init(data + fields, static_cast<uint32_t>(size) - fields);
  ObjectDescriptorID = static_cast<uint16_t>(bits.Read(10));
  URL_Flag = static_cast<uint8_t>(bits.ReadBit());
  includeInlineProfileLevelFlag = static_cast<uint8_t>(bits.ReadBit());
  bits.Skip(4);
  ODProfileLevelIndication = static_cast<uint8_t>(bits.Read(8));
  sceneProfileLevelIndication = static_cast<uint8_t>(bits.Read(8));
  audioProfileLevelIndication = static_cast<uint8_t>(bits.Read(8));
  visualProfileLevelIndication = static_cast<uint8_t>(bits.Read(8));
  graphicsProfileLevelIndication = static_cast<uint8_t>(bits.Read(8));
  // OnES only appends, so streams from an earlier Parse would otherwise stay in the list.
  esDescriptors.clear();
  const uint32_t nested = fields + kFixedPart;
  // With a one-byte sizeOfInstance the header is 2 bytes, so fields is 6 and the walk starts at
  // offset 13.
  if (nested < static_cast<uint32_t>(size)) Walk(data + nested, size - static_cast<int32_t>(nested));
  return true;
}

// The first match wins if an ES_ID occurs twice. The list keeps ownership, so the pointer lasts
// until the next Parse clears it.
const MPEG4DescriptorES* MPEG4DescriptorIOD::FindES(uint16_t ES_ID) const {
  for (const auto& es : esDescriptors) {
    if (es->ES_ID == ES_ID) return es.get();
  }
  return nullptr;
}

}  // namespace SPL_MPEG4
