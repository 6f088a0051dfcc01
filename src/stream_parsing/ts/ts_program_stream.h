// The PES layer of one transport PID: a program-stream demultiplexer whose streams are keyed by PID, so
// that every PES packet of the PID reaches one stream whatever its stream_id, and whose detection hints come
// from the PMT's stream_type. Embedded in the library's PID stream.
#pragma once

#include <cstdint>

#include "stream_parsing/core/stream_key.h"
#include "stream_parsing/ps/ps_program_stream.h"

namespace SPL_TS {

class TSProgramStream : public SPL_PS::PSProgramStream {
 public:
  void SetStreamInfo(const SPL::StreamKey& key, uint8_t streamType, uint32_t typeOverride);

  uint32_t GetPID() const override { return key.PID; }
  void MakeKey(SPL::StreamKey& k) override;
  // The detector is made a child, so that one made after detection has finished is released with the
  // PID stream rather than left behind.
  SPL_PS::PSDetector* OnNewStream(const SPL::StreamKey& k) override;

  // The hint of stream-type detection for a new stream of this PID.
  SPL::E_ESType HintFor(const SPL::StreamKey& k) const;

  uint8_t GetStreamType() const { return stream_type; }
  uint32_t GetTypeOverride() const { return typeOverride; }

 private:
  uint8_t stream_type = 0;
  SPL::StreamKey key{0, 0, 0, 0, 1};
  uint32_t typeOverride = 0;
};

}  // namespace SPL_TS
