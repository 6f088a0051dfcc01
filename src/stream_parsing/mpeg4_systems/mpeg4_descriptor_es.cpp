/*
 * Reads and writes the description of one elementary stream. Parse takes the leading fields with a
 * bit reader, works out where the optional ones end, and runs Walk over the rest of the body. Walk
 * calls back into OnDecoderConfig and OnSLConfig, which store copies in this record. Write puts
 * the decoder configuration before the SL configuration, whatever order they arrived in.
 */
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_es.h"

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_frame.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_writer.h"

namespace SPL_MPEG4 {

// The walker calls this between siblings that share one scratch record. depth is left alone, so
// the record keeps its nesting level.
void MPEG4DescriptorES::Reset() {
  ES_ID = 0;
  streamDependenceFlag = 0;
  URL_Flag = 0;
  OCRstreamFlag = 0;
  streamPriority = 0;
  OCR_ES_Id = 0;
  slConfig.Reset();
  decoderConfig.Reset();
  valid = false;
}

// ISO/IEC 14496-1, 7.2.6.5. A URL (URL_Flag set) is not supported: its bytes are taken as what follows it.
bool MPEG4DescriptorES::Parse(const uint8_t* data, int32_t size, uint32_t* consumed) {
  DescriptorFrame frame;
  if (!OpenDescriptor(data, size, DescriptorTag::kESDescriptor, &frame)) return false;
  *consumed = frame.Consumed();
  SPL::BitstreamReader bits(false);
  bits.Init(data + frame.headerLength, static_cast<uint32_t>(size) - frame.headerLength);
  ES_ID = static_cast<uint16_t>(bits.Read(16));
  streamDependenceFlag = static_cast<uint8_t>(bits.ReadBit());
  URL_Flag = static_cast<uint8_t>(bits.ReadBit());
  OCRstreamFlag = static_cast<uint8_t>(bits.ReadBit());
  streamPriority = static_cast<uint8_t>(bits.Read(5));
  // ES_ID and the byte of flags and priority take 3 bytes. Each optional ID adds 2, so with both
  // flags set the nested descriptors start at offset 7.
  uint32_t nested = 3;
  if (streamDependenceFlag) {
    bits.Skip(16);  // dependsOn_ES_ID, not kept
    nested += 2;
  }
  if (OCRstreamFlag) {
    OCR_ES_Id = static_cast<uint16_t>(bits.Read(16));
    nested += 2;
  }
  valid = true;
  // BodyRest ends the walk at this descriptor's own body, so a following sibling is not taken as
  // nested. It gives 0 when the body is shorter than the fields.
  Walk(data + frame.headerLength + nested, BodyRest(frame, nested));
  return true;
}

bool MPEG4DescriptorES::Write(SPL::BitstreamWriter& out) const {
  return WriteDescriptor(out, DescriptorTag::kESDescriptor, [&] {
    out.WriteU16(ES_ID);
    out.WriteBits(streamDependenceFlag, 1);
    out.WriteBits(URL_Flag, 1);
    out.WriteBits(OCRstreamFlag, 1);
    out.WriteBits(streamPriority, 5);
    // The value was not kept by Parse, but its two bytes must hold their place or the fields after
    // it would shift.
    if (streamDependenceFlag) out.SkipBytes(2);
    if (OCRstreamFlag) out.WriteU16(OCR_ES_Id);
    if (decoderConfig.IsValid() && !decoderConfig.Write(out)) return false;
    return !slConfig.IsValid() || slConfig.Write(out);
  });
}

}  // namespace SPL_MPEG4
