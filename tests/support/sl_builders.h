// Builders of the MPEG-4 systems parts of a transport stream for tests (ISO/IEC 13818-1, 2.11; ISO/IEC
// 14496-1): descriptors, the initial object descriptor of a PMT, object-descriptor sections, the AVC
// decoder configuration record and SL packet headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "stream_parsing/core/media_time.h"
#include "support/bytes.h"

namespace vqtest {

// tag, the size in the expandable form, body.
Bytes Descriptor(uint8_t tag, const Bytes& body);
Bytes Cat(std::initializer_list<Bytes> parts);
// An ES_Descriptor with a DecoderConfig of the stream type and decoder (DecoderSpecificInfo body `info`,
// none when empty) and the SLConfig given (predefined 2 by default).
Bytes EsDescriptor(uint16_t esId, uint8_t streamType, uint8_t objectType, const Bytes& info,
                   const Bytes& slConfig = {0x02});
// The IOD_descriptor of a PMT's program info, with the initial object descriptor's ES_Descriptors.
Bytes IodDescriptor(const Bytes& esDescriptors);
// An object-descriptor section holding one ObjectDescriptorUpdate.
Bytes ObjectDescriptorSection(const Bytes& objectDescriptors, uint8_t version = 0);
Bytes ObjectDescriptor(uint16_t id, const Bytes& esDescriptors);
// A custom SLConfigDescriptor body: access-unit start and end flags, random access points, time stamps of
// the given resolution (ticks per second) and length in bits; nothing else.
Bytes SLConfig(uint32_t timeStampResolution, uint8_t timeStampLength);
// The SL packet header of that configuration: the three flags set, no DTS, a CTS.
Bytes SLHeader(uint64_t compositionTimeStamp, uint8_t timeStampLength);
// AVCDecoderConfigurationRecord (ISO/IEC 14496-15, 5.2.4.1) with one SPS and one PPS, 4-byte lengths.
Bytes AvcRecord(const Bytes& sps, const Bytes& pps);
// The NAL units of an Annex B stream, without their start codes.
std::vector<Bytes> NalUnits(const Bytes& annexB);

// A transport stream of one program whose H.264 and AAC streams travel in SL packets (ISO/IEC 13818-1,
// 2.11.3): the PMT's initial object descriptor, the object descriptors of both streams on their own PID,
// then for each picture of the Annex B stream one SL packet of its slice behind a 4-byte length, and one
// raw AAC access unit of made-up bytes beside it. Every SL header carries a composition time stamp of the
// given resolution (ticks per second): picture i at 100 + 40 i ms, its audio unit 10 ms later.
struct SLTransportFile {
  Bytes file;
  Bytes sps;
  Bytes videoUnits;  // what the H.264 output must carry: each slice behind its 4-byte length
  Bytes audioUnits;
  std::vector<SPL::RefTime> videoTimes;  // each picture's composition time, 100 ns
  std::vector<SPL::RefTime> audioTimes;
  std::vector<size_t> videoOffsets;  // where each picture's unit begins in videoUnits
  std::vector<bool> idr;             // whether picture i is an IDR picture
};
SLTransportFile SLTransportStream(const Bytes& annexB, uint32_t timeStampResolution, uint8_t timeStampLength);

}  // namespace vqtest
