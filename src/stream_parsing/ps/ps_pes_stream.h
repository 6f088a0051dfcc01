// One PES stream of a program stream or of a transport PID: turns each PES packet into a header event and
// payload chunks for its listeners, and tells its processor how far the packet reaches. Created by
// detection or by a stream copy; owned by its system stream through the ownership graph. The engine's
// carriers and the typed streams derive from it.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_event_consumer.h"
#include "stream_parsing/core/base_stream.h"
#include "stream_parsing/core/stream_state.h"
#include "stream_parsing/ps/ps_packet_span.h"
#include "stream_parsing/ps/ps_pes_packet.h"

namespace SPL_PS {

enum class E_PESStreamState : uint32_t {
  kPesHeader = 0,  // event: the BaseEventParser<PSPesPacket>
  kPayload = 1,    // event: the stream's payload event
};

class PSPESStream : public SPL::BaseStream,
                    public SPL::BaseEventConsumer,
                    public SPL::StreamState<E_PESStreamState> {
 public:
  using PacketEvent = SPL::BaseEventParser<PSPesPacket>;

  PSPESStream(const SPL::StreamKey& key, SPL::BaseStreamDetector* descriptor);

  bool OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) override;
  // A PES packet of this stream: ParsePesHeader, then NotifyPesPacket.
  virtual bool OnPacket(PacketEvent* event, SPL::ConsumeInfo* info);
  // Sets how much of the packet the window holds (info->consumed, from the start code on) and what it
  // still owes; the payload event is not touched.
  virtual bool ParsePesHeader(PacketEvent* event, SPL::ConsumeInfo* info);
  // State 0 with the header event, then state 1 with the payload part of the window (also when empty).
  virtual bool NotifyPesPacket(PacketEvent* event, SPL::ConsumeInfo* info);

  // A continuation chunk. A PID's packet whose length is not given (transport-stream video, ISO/IEC
  // 13818-1, 2.4.3.7) takes every chunk whole, one per transport packet: that case is decided here,
  // inline, and every other one by the packet's span (ContinuePacket).
  bool OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
              uint8_t flag) override {
    if (progress_.remaining != SPL::ConsumeInfo::kToNextStartCode || !IsKeyedByPid() ||
        position < progress_.expectedPosition)
      return ContinuePacket(position, data, size, info, flag);
    progress_.expectedPosition = position + size;
    info->consumed = size;
    info->remaining = SPL::ConsumeInfo::kToNextStartCode;
    info->target = this;
    payload_.Set(position, data, size, flag);
    SetState(E_PESStreamState::kPayload, &payload_);
    return true;
  }
  void Reset() override;

  // The payload chunk of the last notification; the typed streams feed it to their processor.
  const SPL::BaseEvent& GetPayloadEvent() const { return payload_; }
  uint32_t GetRemaining() const { return progress_.remaining; }

 protected:
  bool IsKeyedByPid() const { return GetKey()->byPid != 0; }
  bool ContinuePacket(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
                      uint8_t flag);

  PacketProgress progress_;
  SPL::BaseEvent payload_;
};

}  // namespace SPL_PS
