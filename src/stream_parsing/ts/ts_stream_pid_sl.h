// The PID stream of an MPEG-4 SL-packetised stream (stream_type 0x12 or 0x13): instead of detecting its
// content it builds the H.264 or AAC stream that the stream's ES_Descriptor announces, with the SL packet
// layout of its SLConfig, when detection finishes.
#pragma once

#include <cstdint>

#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_es.h"
#include "stream_parsing/ts/ts_stream_pid.h"

namespace SPL_TS {

class TSStreamPIDSL : public TSStreamPID {
 public:
  TSStreamPIDSL(uint16_t PID, uint16_t program_number, uint8_t stream_type,
                const SPL_MPEG4::MPEG4DescriptorES& esd);

  bool IsDetectionComplete(bool) override { return true; }
  void FinishDetection() override;

  const SPL_MPEG4::MPEG4DescriptorES& GetESDescriptor() const { return esDescriptor; }

 private:
  SPL_MPEG4::MPEG4DescriptorES esDescriptor;
};

}  // namespace SPL_TS
