// The carrier of an MPEG-4 SL-packetised PES stream of a transport PID (ISO/IEC 14496-1, 10.2.4): the SL
// header at the start of each packet's payload is read with the stream's SLConfigDescriptor, and the access
// unit bytes behind it go out stamped with its composition time stamp. Continuation bytes go out as by the
// plain carrier. Created by the SL PID stream when detection finishes.
#pragma once

#include <cstdint>

#include "demux_engine/carriers/pes_carrier.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_sl_config.h"

namespace DMX {

class DPSPESStreamSL : public DPSPESStream {
 public:
  DPSPESStreamSL(const SPL::StreamKey& key, SPL::BaseStreamDetector* descriptor, DataDispatcher* dispatcher,
                 OutputStream* pin, uint32_t skip, const SPL_MPEG4::MPEG4DescriptorSLConfig& slConfig);

  bool OnPacket(PacketEvent* event, SPL::ConsumeInfo* info) override;

  const SPL_MPEG4::MPEG4DescriptorSLConfig& GetSLConfig() const { return slConfig_; }

 private:
  SPL_MPEG4::MPEG4DescriptorSLConfig slConfig_;
};

}  // namespace DMX
