// The per-PID interface through which the transport stream hands a PID stream the payload of every packet
// of its PID: unit starts and continuations, detection, reset. The library's PID streams and the engine's
// implement it; the transport stream finds them in a flat table by PID.
#pragma once

#include <cstdint>

#include "stream_parsing/core/stream_key.h"

namespace SPL_TS {

class TSStreamPIDBase {
 public:
  TSStreamPIDBase(uint16_t PID, uint16_t program_number, uint8_t stream_type, uint32_t typeOverride)
      : PID(PID), program_number(program_number), stream_type(stream_type), typeOverride(typeOverride) {}
  virtual ~TSStreamPIDBase() = default;

  // data and size: the packet's payload; discontinuity: the continuity check found a gap before it.
  virtual bool OnPayload(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity) = 0;
  virtual bool OnUnitStart(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity) = 0;
  virtual bool IsDetectionComplete(bool force) = 0;
  virtual void FinishDetection() = 0;
  virtual void SetStreamInfo(const SPL::StreamKey& key, uint8_t streamType, uint32_t override) {
    PID = static_cast<uint16_t>(key.PID);
    program_number = static_cast<uint16_t>(key.program);
    stream_type = streamType;
    typeOverride = override;
  }
  virtual void Reset() = 0;
  virtual void ReleaseBuffers() {}
  // The end of the input: whatever the stream holds back is parsed.
  virtual void Drain() {}

  uint16_t GetPID() const { return PID; }
  uint16_t GetProgramNumber() const { return program_number; }
  uint8_t GetStreamType() const { return stream_type; }
  uint32_t GetTypeOverride() const { return typeOverride; }

 protected:
  uint16_t PID;
  uint16_t program_number;
  uint8_t stream_type;
  uint32_t typeOverride;  // an E_ESType from the descriptor kinds, 0 for none
};

}  // namespace SPL_TS
