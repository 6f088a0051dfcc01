/*
 * Decodes the header in front of each SL packet, whose fields and widths come from the stream's
 * SLConfig and not from the header itself. Flags are read first, and they decide which of the
 * later fields exist, so the order of the reads is the format. Every read goes through one helper
 * that also adds up the widths, and that sum becomes headerLength, the offset of the payload.
 */
#include "stream_parsing/mpeg4_systems/mpeg4_hdr_sync_layer.h"

#include "stream_parsing/core/bitstream_reader.h"
#include "stream_parsing/mpeg4_systems/mpeg4_wide_field.h"

namespace SPL_MPEG4 {

void MPEG4HdrSyncLayer::Reset() {
  *this = MPEG4HdrSyncLayer();
  // The base is named explicitly: a plain Reset() would dispatch back to this override and recurse
  // without end.
  SPL::BaseHeaderSimple::Reset();
}

bool MPEG4HdrSyncLayer::Parse(const uint8_t*, uint32_t) {
  Reset();
  return false;
}

// ISO/IEC 14496-1, 10.2.4, SL_PacketHeader. A flag the configuration does not use stays 0; the rules that
// derive an absent accessUnitStartFlag from the previous packet are not applied.
bool MPEG4HdrSyncLayer::Parse(const uint8_t* data, uint32_t size, const MPEG4DescriptorSLConfig& sl) {
  Reset();
  SPL::BitstreamReader reader(false);
  reader.Init(data, size);
  uint64_t bitCount = 0;
  auto field = [&](uint32_t width) -> uint32_t {
    // Adds the configured width whether or not the data holds that many bits, so headerLength
    // stays the full length for a cut-off packet.
    bitCount += width;
    return ReadLow32(reader, width);
  };
  if (sl.useAccessUnitStartFlag) accessUnitStartFlag = static_cast<uint8_t>(field(1));
  if (sl.useAccessUnitEndFlag) accessUnitEndFlag = static_cast<uint8_t>(field(1));
  if (sl.OCRLength > 0) OCRflag = static_cast<uint8_t>(field(1));
  if (sl.useIdleFlag) idleFlag = static_cast<uint8_t>(field(1));
  if (sl.usePaddingFlag) paddingFlag = static_cast<uint8_t>(field(1));
  if (paddingFlag) paddingBits = static_cast<uint8_t>(field(3));
  // An idle packet, or one with paddingFlag set and paddingBits 0, ends its header here and has no
  // further fields.
  if (!idleFlag && (!paddingFlag || paddingBits != 0)) {
    if (sl.packetSeqNumLength > 0) packetSequenceNumber = static_cast<uint16_t>(field(sl.packetSeqNumLength));
    if (sl.degradationPriorityLength > 0) {
      DegPrioflag = static_cast<uint8_t>(field(1));
      if (DegPrioflag) degradationPriority = static_cast<uint16_t>(field(sl.degradationPriorityLength));
    }
    if (OCRflag) objectClockReference = field(sl.OCRLength);
    if (accessUnitStartFlag) {
      if (sl.useRandomAccessPointFlag) randomAccessPointFlag = static_cast<uint8_t>(field(1));
      if (sl.AU_seqNumLength > 0) AU_sequenceNumber = static_cast<uint16_t>(field(sl.AU_seqNumLength));
      if (sl.useTimeStampsFlag) {
        decodingTimeStampFlag = static_cast<uint8_t>(field(1));
        compositionTimeStampFlag = static_cast<uint8_t>(field(1));
      }
      if (sl.instantBitrateLength > 0) instantBitrateFlag = static_cast<uint8_t>(field(1));
      if (decodingTimeStampFlag) decodingTimeStamp = field(sl.timeStampLength);
      if (compositionTimeStampFlag) compositionTimeStamp = field(sl.timeStampLength);
      if (sl.AU_Length > 0) accessUnitLength = field(sl.AU_Length);
      if (instantBitrateFlag) instantBitrate = field(sl.instantBitrateLength);
    }
  }
  // Rounds up to whole bytes: a start flag, two stamp flags and two 33-bit stamps are 69 bits,
  // giving 9 bytes.
  headerLength = static_cast<uint32_t>((bitCount + 7) / 8);
  valid = true;
  return true;
}

}  // namespace SPL_MPEG4
