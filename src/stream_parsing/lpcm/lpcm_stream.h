// The typed DVD LPCM stream, which is its own processor: a BaseStreamTemplate feeds it the substream's PES
// payload, and at each packet start it parses the LPCM header behind the substream id and publishes it
// (state 0). PCM samples pass untouched. Embedded by value in its typed PES stream.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_event_consumer.h"
#include "stream_parsing/core/base_stream.h"
#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/core/stream_state.h"
#include "stream_parsing/lpcm/lpcm_header.h"

namespace SPL_LPCM {

enum class E_LPCMStreamState : int32_t {
  kHeader = 0,  // an LPCM header was parsed; the event is a BaseEventParser<LPCMHdr>
};

class LPCMStream : public SPL::BaseStream,
                   public SPL::BaseEventConsumer,
                   public SPL::StreamState<E_LPCMStreamState>,
                   public SPL::ParserProcessorBase {
 public:
  // The substream id and the six header bytes at the start of each packet's payload.
  static constexpr uint32_t kSubstreamHeaderSize = 1 + LPCMHdr::kSize;

  LPCMStream() = default;
  LPCMStream(const LPCMStream&) = delete;
  LPCMStream& operator=(const LPCMStream&) = delete;

  // Processor side. A chunk that starts a packet carries the header; other chunks hold samples only and
  // give false.
  bool Process(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity,
               uint8_t unitStart) override;
  bool ProcessFinal(int64_t, const uint8_t*, uint32_t, uint8_t) override { return true; }
  uint32_t GetProcessed() const override { return 0; }
  uint32_t GetCarrySkip() const override { return 0; }
  void ReleaseBuffers() override {}

  // Consumer side; Reset serves both and has nothing to forget.
  bool OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) override;
  bool OnData(int64_t, const uint8_t*, uint32_t, SPL::ConsumeInfo*, uint8_t) override { return true; }
  bool OnUnparsedData(int64_t, const uint8_t*, uint32_t) override { return true; }
  void Reset() override {}

  virtual bool OnHeader(const SPL::BaseEventParser<LPCMHdr>* event, SPL::ConsumeInfo* info);

 private:
  LPCMHdr header_;
  SPL::BaseEventParser<LPCMHdr> event_{&header_};
};

}  // namespace SPL_LPCM
