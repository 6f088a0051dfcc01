/*
 * Reads a DecoderSpecificInfo into one of three forms and writes it back. Parse opens the frame,
 * picks the audio, AVC or raw form from the stream type and object type, and passes on the body
 * bytes actually present. The audio form keeps its bytes in a fixed array, while the AVC and raw
 * forms keep a heap copy made by SetBytes. Write goes by what each form holds, not by the type
 * values, which are not stored here.
 */
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_decoder_specific_info.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_frame.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_writer.h"

namespace SPL_MPEG4 {

namespace {

// samplingFrequencyIndex of ISO/IEC 14496-3, 1.6.3.4; 12 to 14 are reserved and give 0 (unknown).
constexpr uint32_t kSamplingFrequencies[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                               16000, 12000, 11025, 8000,  0,     0,     0,     0};
// With this index the frequency itself follows in 24 bits, so entry 15 of the table is never
// looked up.
constexpr uint8_t kEscapeFrequencyIndex = 15;

}  // namespace

using DSI = MPEG4DescriptorDecoderSpecificInfo;

// Deep copy, needed because the unique_ptr member cannot be copied. The copy constructor and the
// implicit copies of the audio and AVC forms come through here. If the allocation fails, present
// is still copied but no bytes are held.
DSI::BaseConfig& DSI::BaseConfig::operator=(const BaseConfig& other) {
  // Without this test SetBytes would free the bytes before copying from them.
  if (this == &other) return *this;
  present = other.present;
  SetBytes(other.bytes.get(), other.byteCount);
  return *this;
}

// Replaces the held bytes with a copy of data, which must not point into the bytes held now, as
// they are freed first. Null data, a zero size or a failed allocation all leave the object empty,
// so byteCount is nonzero only when bytes is set.
void DSI::BaseConfig::SetBytes(const uint8_t* data, uint32_t size) {
  bytes.reset();
  byteCount = 0;
  if (data == nullptr || size == 0) return;
  bytes.reset(new (std::nothrow) uint8_t[size]);
  if (!bytes) return;
  std::memcpy(bytes.get(), data, size);
  byteCount = size;
}

// ISO/IEC 14496-3, 1.6.2.1: the leading fields of AudioSpecificConfig; the bytes go to the decoder whole.
bool DSI::MPEG4ConfigAudioSpecific::Parse(const uint8_t* body, int32_t length) {
  const uint32_t size = length > 0 ? static_cast<uint32_t>(length) : 0;
  SPL::BitstreamReader bits(false);
  bits.Init(body, size);
  // Example: the bytes 0x12 0x10 split into 00010, 0100 and 0010, which gives object type 2, index
  // 4 (44100 Hz) and channel configuration 2.
  audioObjectType = static_cast<uint8_t>(bits.Read(5));
  samplingFrequencyIndex = static_cast<uint8_t>(bits.Read(4));
  samplingFrequency = samplingFrequencyIndex == kEscapeFrequencyIndex
                          ? bits.Read(24)
                          : kSamplingFrequencies[samplingFrequencyIndex];
  channelConfiguration = static_cast<uint8_t>(bits.Read(4));
  // At most 1024 bytes are kept. An empty body still marks the form present, but with configLength
  // 0, which sends Write down its field-by-field branch.
  configLength = std::min(size, kMaxConfigBytes);
  if (configLength) std::memcpy(configBytes, body, configLength);
  present = true;
  return true;
}

// The stored bytes begin with the fields as transmitted and are the configuration itself; without them the
// leading fields are written alone.
bool DSI::MPEG4ConfigAudioSpecific::Write(SPL::BitstreamWriter& out) const {
  if (configLength > 0) {
    out.WriteBytes(configBytes, configLength);
    return true;
  }
  out.WriteBits(audioObjectType, 5);
  out.WriteBits(samplingFrequencyIndex, 4);
  uint32_t bitCount = 13;
  if (samplingFrequencyIndex == kEscapeFrequencyIndex) {
    out.WriteBits(samplingFrequency, 24);
    bitCount += 24;
  }
  out.WriteBits(channelConfiguration, 4);
  // Pads to a whole byte. Both cases need three zero bits: 13 bits become 16, and 37 bits with an
  // explicit frequency become 40.
  if (bitCount % 8) out.WriteBits(0, static_cast<uint8_t>(8 - bitCount % 8));
  return true;
}

namespace {

// Reads count parameter sets of the record at *at into the first slots; false when one runs past the end.
bool ReadParameterSets(const uint8_t* body, uint32_t length, uint32_t* at, uint32_t count,
                       DSI::MPEG4ConfigAVCSpecific::ParameterSet* slots) {
  using AVC = DSI::MPEG4ConfigAVCSpecific;
  for (uint32_t i = 0; i < count; ++i) {
    // *at never exceeds length, so this unsigned subtraction cannot wrap. Both callers start at or
    // before the end, and each advance is checked first.
    if (length - *at < 2) return false;
    const uint32_t setLength = (static_cast<uint32_t>(body[*at]) << 8) | body[*at + 1];
    *at += 2;
    if (length - *at < setLength) return false;
    // Sets past the third are not stored and long ones are cut to 256 bytes, but *at still moves
    // by the full setLength, so the next set or count is read from the right place.
    if (i < AVC::kSetsKept) {
      slots[i].length = std::min(setLength, AVC::kSlotBytes);
      std::memcpy(slots[i].bytes, body + *at, slots[i].length);
    }
    *at += setLength;
  }
  return true;
}

}  // namespace

// ISO/IEC 14496-15, 5.2.4.1.1, up to the picture parameter sets.
bool DSI::MPEG4ConfigAVCSpecific::Parse(const uint8_t* body, int32_t length) {
  const uint32_t size = length > 0 ? static_cast<uint32_t>(length) : 0;
  // The record is copied before any check, so a refused one still leaves its bytes here; present
  // is set only once everything has been read.
  SetBytes(body, size);
  SPL::BitstreamReader bits(false);
  bits.Init(body, size);
  configurationVersion = static_cast<uint8_t>(bits.Read(8));
  AVCProfileIndication = static_cast<uint8_t>(bits.Read(8));
  profile_compatibility = static_cast<uint8_t>(bits.Read(8));
  AVCLevelIndication = static_cast<uint8_t>(bits.Read(8));
  // The reserved bits must all be ones. Example: a fifth byte of 0xFF passes and gives
  // lengthSizeMinusOne 3, and a sixth of 0xE1 passes and announces one sequence parameter set.
  if (bits.Read(6) != 0x3F) return false;
  lengthSizeMinusOne = static_cast<uint8_t>(bits.Read(2));
  if (bits.Read(3) != 7) return false;
  numOfSequenceParameterSets = static_cast<uint8_t>(bits.Read(5));
  // The fields above fill six bytes. Byte indexing takes over from the bit reader at that offset,
  // and ReadParameterSets relies on it lying within size.
  if (size < 6) return false;
  uint32_t at = 6;
  if (!ReadParameterSets(body, size, &at, numOfSequenceParameterSets, sps)) return false;
  // A record that ends right after the sequence parameter sets has no picture parameter set count
  // and is refused.
  if (at >= size) return false;
  numOfPictureParameterSets = body[at++];
  if (!ReadParameterSets(body, size, &at, numOfPictureParameterSets, pps)) return false;
  present = true;
  return true;
}

bool DSI::MPEG4ConfigAVCSpecific::Write(SPL::BitstreamWriter& out) const {
  out.WriteByte(configurationVersion);
  out.WriteByte(AVCProfileIndication);
  out.WriteByte(profile_compatibility);
  out.WriteByte(AVCLevelIndication);
  // The reserved bits here and before the set count are written as ones because Parse refuses
  // anything else.
  out.WriteBits(0x3F, 6);
  out.WriteBits(lengthSizeMinusOne, 2);
  out.WriteBits(7, 3);
  out.WriteBits(numOfSequenceParameterSets, 5);
  auto writeSets = [&](uint32_t count, const ParameterSet* slots) {
    for (uint32_t i = 0; i < count && i < kSlots; ++i) {
      out.WriteU16(static_cast<uint16_t>(slots[i].length));
      out.WriteBytes(slots[i].bytes, slots[i].length);
    }
  };
  writeSets(numOfSequenceParameterSets, sps);
  out.WriteByte(numOfPictureParameterSets);
  writeSets(numOfPictureParameterSets, pps);
  return true;
}

// ISO/IEC 14496-1, 7.2.6.7. The body ends where the descriptor or the bytes given end.
bool DSI::Parse(const uint8_t* data, int32_t size, uint32_t* consumed, uint8_t objectTypeIndication,
                uint8_t streamType) {
  DescriptorFrame frame;
  if (!OpenDescriptor(data, size, DescriptorTag::kDecoderSpecificInfo, &frame)) return false;
  *consumed = frame.Consumed();
  const uint8_t* body = data + frame.headerLength;
  const int32_t length = static_cast<int32_t>(frame.available);
  // Both values must match: object type 0x40 under any stream type but audio goes to the raw form.
  if (streamType == static_cast<uint8_t>(StreamType::kAudio) && objectTypeIndication == kObjectTypeAudio) {
    audio.Parse(body, length);
  } else if (streamType == static_cast<uint8_t>(StreamType::kVisual) &&
             objectTypeIndication == kObjectTypeAVC) {
    avc.Parse(body, length);
  } else {
    raw.SetBytes(body, frame.available);
    raw.present = true;
  }
  // valid says only that the descriptor was opened. A refused AVC record does not change it; the
  // form's own present flag tells whether that record was read.
  valid = true;
  return true;
}

bool DSI::Write(SPL::BitstreamWriter& out) const {
  return WriteDescriptor(out, DescriptorTag::kDecoderSpecificInfo, [&] {
    if (audio.present && !audio.Write(out)) return false;
    if (avc.present && !avc.Write(out)) return false;
    // The raw form is judged by its bytes, not by present, so an empty one adds nothing to the
    // body.
    if (raw.Bytes() != nullptr && raw.ByteCount() != 0) out.WriteBytes(raw.Bytes(), raw.ByteCount());
    return true;
  });
}

}  // namespace SPL_MPEG4
