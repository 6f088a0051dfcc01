/*
 * Converts between the bytes of a decoder configuration and its fields. Parse opens the frame,
 * takes the fixed part through a bit reader, then hands the bytes after it to decoderSpecificInfo
 * together with the object type and stream type just read, since those two choose how the nested
 * bytes are understood. Write puts the fields out in the same order and appends the nested
 * descriptor when it is valid.
 */
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_decoder_config.h"

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_frame.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_writer.h"

namespace SPL_MPEG4 {

namespace {

// One byte of object type, one shared by streamType, upStream and a reserved bit, then 3 + 4 + 4
// bytes for the buffer size and the two bit rates.
constexpr uint32_t kFixedPart = 13;
// A DecoderSpecificInfo needs its tag, its size and at least one byte after the fixed part.
constexpr uint32_t kMinBodyWithInfo = kFixedPart + 3;

}  // namespace

MPEG4DescriptorDecoderConfig& MPEG4DescriptorDecoderConfig::operator=(
    const MPEG4DescriptorDecoderConfig& other) {
  if (this == &other) return *this;
  MPEG4DescriptorParser::operator=(other);
  objectTypeIndication = other.objectTypeIndication;
  streamType = other.streamType;
  upStream = other.upStream;
  bufferSizeDB = other.bufferSizeDB;
  maxBitrate = other.maxBitrate;
  avgBitrate = other.avgBitrate;
  decoderSpecificInfo = other.decoderSpecificInfo;
  valid = other.IsValid();
  return *this;
}

void MPEG4DescriptorDecoderConfig::Reset() {
  objectTypeIndication = 0;
  streamType = 0;
  upStream = 0;
  bufferSizeDB = 0;
  maxBitrate = 0;
  avgBitrate = 0;
  valid = false;
}

// ISO/IEC 14496-1, 7.2.6.6. Only a DecoderSpecificInfo that directly follows the fixed part is read; its
// body ends where its own size or the bytes given end.
bool MPEG4DescriptorDecoderConfig::Parse(const uint8_t* data, int32_t size, uint32_t* consumed) {
  DescriptorFrame frame;
  if (!OpenDescriptor(data, size, DescriptorTag::kDecoderConfig, &frame)) return false;
  *consumed = frame.Consumed();
  SPL::BitstreamReader bits(false);
  bits.Init(data + frame.headerLength, static_cast<uint32_t>(size) - frame.headerLength);
  objectTypeIndication = static_cast<uint8_t>(bits.Read(8));
  streamType = static_cast<uint8_t>(bits.Read(6));
  upStream = static_cast<uint8_t>(bits.ReadBit());
  bits.Skip(1);
  bufferSizeDB = bits.Read(24);
  maxBitrate = bits.Read(32);
  avgBitrate = bits.Read(32);
  // This tests the declared size, not the bytes present. When the input is cut short, the size
  // passed below can drop under 4 or go negative, and OpenDescriptor then refuses it. With a
  // 2-byte header the nested tag is expected at offset 15.
  if (frame.bodySize >= kMinBodyWithInfo) {
    uint32_t ignored = 0;
    const uint32_t at = frame.headerLength + kFixedPart;
    // The result is not checked: this record becomes valid whether or not a DecoderSpecificInfo is
    // found here.
    decoderSpecificInfo.Parse(data + at, size - static_cast<int32_t>(at), &ignored, objectTypeIndication,
                              streamType);
  }
  valid = true;
  return true;
}

bool MPEG4DescriptorDecoderConfig::Write(SPL::BitstreamWriter& out) const {
  return WriteDescriptor(out, DescriptorTag::kDecoderConfig, [&] {
    out.WriteByte(objectTypeIndication);
    out.WriteBits(streamType, 6);
    out.WriteBits(upStream, 1);
    out.WriteBits(1, 1);
    out.WriteBits(bufferSizeDB, 24);
    out.WriteBits(maxBitrate, 32);
    out.WriteBits(avgBitrate, 32);
    return !decoderSpecificInfo.IsValid() || decoderSpecificInfo.Write(out);
  });
}

}  // namespace SPL_MPEG4
