// One elementary stream of an MPEG-1 system stream: turns each packet into a header event and payload
// chunks for its listeners, and tells its processor how far the packet reaches. Created by detection;
// owned by its system stream through the ownership graph. The engine's carriers derive from it.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_event_consumer.h"
#include "stream_parsing/core/base_stream.h"
#include "stream_parsing/core/stream_state.h"
#include "stream_parsing/ps/ps_packet_span.h"
#include "stream_parsing/system/ss_packet_header.h"

namespace SPL_SS {

enum class E_ESStreamState : uint32_t {
  kPacketHeader = 0,  // event: the BaseEventParser<SSHdrPacket>
  kPayload = 1,       // event: the stream's payload event
};

class SSESStream : public SPL::BaseStream,
                   public SPL::BaseEventConsumer,
                   public SPL::StreamState<E_ESStreamState> {
 public:
  using PacketEvent = SPL::BaseEventParser<SSHdrPacket>;

  SSESStream(const SPL::StreamKey& key, SPL::BaseStreamDetector* descriptor);

  bool OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) override;
  virtual bool OnPacket(PacketEvent* event, SPL::ConsumeInfo* info);
  bool OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
              uint8_t flag) override;
  void Reset() override { progress_.Reset(); }

  const SPL::BaseEvent& GetPayloadEvent() const { return payload_; }

 protected:
  SPL_PS::PacketProgress progress_;
  SPL::BaseEvent payload_;
};

}  // namespace SPL_SS
