/*
 * Builds AAC test frames bit by bit from field records: an ADTS header padded with zeros, or a
 * LATM frame with its configuration and a constant payload. Values are written as given, without
 * checks, so a test can also build frames that must be refused.
 */
#include "support/audio2_bits.h"

namespace vqtest {

std::vector<uint8_t> MakeAdtsFrame(const AdtsFields& f) {
  BitWriter b;
  b.Put(0xFFF, 12).Put(f.id, 1).Put(0, 2).Put(f.protectionAbsent, 1).Put(f.profile, 2);
  b.Put(f.samplingFrequencyIndex, 4).Put(0, 1).Put(f.channelConfiguration, 3).Put(0, 4);
  b.Put(f.frameLength, 13).Put(0x7FF, 11).Put(f.rawDataBlocks, 2);
  std::vector<uint8_t> frame = b.Data();
  // The header takes 7 bytes, which frameLength includes; a smaller frameLength never cuts it.
  if (frame.size() < f.frameLength) frame.resize(f.frameLength, 0);
  return frame;
}

namespace {

void PutAudioSpecificConfig(BitWriter& b, const LatmFields& f) {
  b.Put(f.objectType, 5).Put(f.samplingFrequencyIndex, 4);
  if (f.samplingFrequencyIndex == 15) b.Put(f.explicitFrequency, 24);
  b.Put(f.channelConfiguration, 4);
  uint32_t core = f.objectType;
  // These two types name an extension first, then the core type that decides what follows.
  if (f.objectType == 5 || f.objectType == 29) {
    b.Put(f.extensionFrequencyIndex, 4).Put(f.coreObjectType, 5);
    core = f.coreObjectType;
  }
  if (core == 1 || core == 2 || core == 3 || core == 4) b.Put(0, 1).Put(0, 1).Put(0, 1);  // GASpecificConfig
}

}  // namespace

std::vector<uint8_t> MakeLatmFrame(const LatmFields& f) {
  BitWriter e;  // AudioMuxElement(1)
  e.Put(f.useSameStreamMux, 1);
  if (!f.useSameStreamMux) {
    e.Put(f.audioMuxVersion, 1).Put(1, 1).Put(0, 6).Put(0, 4).Put(0, 3);  // one program, one layer
    PutAudioSpecificConfig(e, f);
    e.Put(f.frameLengthType, 3);
    if (f.frameLengthType == 0) e.Put(0xFF, 8);
    if (f.frameLengthType == 1) e.Put(10, 9);
    e.Put(f.otherDataBytes ? 1 : 0, 1);
    // A 1 before a byte says that another follows: two bytes are written as 1, 00, 0, 00.
    for (uint32_t i = 0; i < f.otherDataBytes; ++i) e.Put(i + 1 < f.otherDataBytes ? 1 : 0, 1).Put(0, 8);
    e.Put(f.crcCheckPresent, 1);
    if (f.crcCheckPresent) e.Put(0, 8);
  }
  if (f.frameLengthType == 0) {
    uint32_t left = f.payloadLength;
    // A length of 600 becomes 255, 255, 90, and 255 becomes 255, 0.
    while (left >= 255) {
      e.Put(255, 8);
      left -= 255;
    }
    e.Put(left, 8);
  }
  for (uint32_t i = 0; i < f.payloadLength; ++i) e.Put(0x5A, 8);
  // The length below counts whole bytes.
  e.Align();
  BitWriter s;
  s.Put(f.syncword, 11).Put(e.Data().size(), 13);
  std::vector<uint8_t> frame = s.Data();
  frame.insert(frame.end(), e.Data().begin(), e.Data().end());
  return frame;
}

}  // namespace vqtest
