// A PES stream whose packets carry MPEG-4 SL packets (ISO/IEC 14496-1, 10.2.4): the SL header at each
// packet start is read with the stream's SLConfigDescriptor, its composition time kept, and the payload
// notified behind it. Built by the transport stream's SL PID streams, which set the configuration.
#pragma once

#include <cstdint>

#include "stream_parsing/core/media_time.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_sl_config.h"
#include "stream_parsing/ps/ps_pes_stream.h"

namespace SPL_PS {

class PSPESStreamSL : public PSPESStream {
 public:
  PSPESStreamSL(const SPL::StreamKey& key, SPL::BaseStreamDetector* descriptor);

  void SetSLConfig(const SPL_MPEG4::MPEG4DescriptorSLConfig& config) { slConfig_ = config; }
  const SPL_MPEG4::MPEG4DescriptorSLConfig& GetSLConfig() const { return slConfig_; }
  // The composition time of the current SL packet in 100-ns units; TIME_NONE when it carries none.
  int64_t GetTime() const { return time_; }

  // The PES header, then the SL header at the payload's start; the payload behind it is notified. A
  // packet without payload is refused; one whose SL header fills it is taken without a notification.
  bool OnPacket(PacketEvent* event, SPL::ConsumeInfo* info) override;
  // Later chunks of the packet carry no SL header.
  bool OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
              uint8_t flag) override {
    return PSPESStream::OnData(position, data, size, info, flag);
  }
  void Reset() override;

 private:
  SPL_MPEG4::MPEG4DescriptorSLConfig slConfig_;
  int64_t time_ = SPL::TIME_NONE;
};

}  // namespace SPL_PS
