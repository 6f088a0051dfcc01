// The PES packet header of ISO/IEC 13818-1, 2.4.3.6, as the program stream, the transport stream's PID
// streams and the PVA audio packets carry it. One object is reused for every packet; the PTS and DTS bytes
// are kept raw and decoded on request. Usable on its own over any memory: Parse reads only the bytes given.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_header.h"

namespace SPL_PS {

class PSPesPacket : public SPL::BaseHeaderSimple {
 public:
  void Reset() override;

  // Parses the header at data (its packet start code first). With strict set, only the MPEG-2 form ('10'
  // in the first flag byte) is accepted; every caller passes true. Fails when the header's fixed fields,
  // or the time stamps it announces, lie beyond the size bytes given, and when the header claims more bytes
  // than its packet length allows.
  virtual bool Parse(const uint8_t* data, uint32_t size, bool strict);

  // Bytes from the start code to the first payload byte: 6 for private_stream_2 and padding, else 9 plus
  // PES_header_data_length.
  uint32_t GetHeaderLength() const;
  // PES_packet_length + 6, or 0 when the length is not given.
  uint32_t GetPacketLength() const;
  // Bytes a window must hold from the start code for the header to be whole: the header length, and for
  // private_stream_1 with payload also the sub_stream_id byte behind it, since the stream key depends on it.
  uint32_t GetCompleteLength() const;

  bool IsPTSValid() const;
  // The 33-bit PTS in 90 kHz units; meaningful when IsPTSValid.
  int64_t GetPTS() const;

  uint8_t flags1 = 0;            // byte 6: '10', scrambling, priority, alignment, copyright, original
  uint8_t flags2 = 0;            // byte 7: PTS_DTS_flags in the top two bits, then the other flags
  uint8_t headerDataLength = 0;  // byte 8: PES_header_data_length
  uint8_t ptsBytes[5] = {};      // bytes 9 to 13, raw, with their marker bits
  uint8_t dtsBytes[5] = {};      // bytes 14 to 18, raw
  uint8_t streamId = 0;          // byte 3
  uint16_t packetLength = 0;     // bytes 4 and 5: PES_packet_length
  uint8_t subStreamId = 0;       // private_stream_1: the first payload byte; private_stream_2: byte 6

 private:
  uint8_t PtsDtsFlags() const { return flags2 >> 6; }
};

// The length that bounds a PES packet of a stream: its packet length in a program stream; none in a
// transport PID, whose packet ends only where the next payload_unit_start_indicator begins another
// (ISO/IEC 13818-1, 2.4.3.2). Recorders write lengths that stop short of the last payload bytes, and every
// byte up to the next unit start belongs to the stream.
inline uint32_t BoundingLength(const PSPesPacket& header, bool byPid) {
  return byPid ? 0 : header.GetPacketLength();
}

}  // namespace SPL_PS
