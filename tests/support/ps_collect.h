// Listeners that record what the PES-level streams and the demultiplexers of the container layers notify:
// the packets (PTS and payload bytes) of one stream, and the sequence of states of a demultiplexer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "stream_parsing/core/stream_state.h"
#include "stream_parsing/ps/ps_pes_stream.h"

namespace vqtest {

struct CollectedPacket {
  std::optional<int64_t> pts;
  std::vector<uint8_t> payload;
  int64_t position = 0;  // of the header event
};

// The packets of one program-stream or PID PES stream.
class PesCollector final : public SPL::BaseNotify {
 public:
  void OnNotify(SPL::StreamStateHelper* source) override {
    const SPL::BaseEvent* e = source->GetEvent();
    if (source->GetStateCode() == int32_t(SPL_PS::E_PESStreamState::kPesHeader)) {
      const SPL_PS::PSPesPacket* header = e->As<SPL_PS::PSPesPacket>()->header;
      packets.push_back({header->IsPTSValid() ? std::optional<int64_t>(header->GetPTS()) : std::nullopt,
                         {},
                         e->GetPosition()});
      return;
    }
    ASSERT_FALSE(packets.empty());
    packets.back().payload.insert(packets.back().payload.end(), e->GetData(), e->GetData() + e->GetSize());
  }
  std::vector<CollectedPacket> packets;
};

// The state codes a demultiplexer notifies, in order.
class StateRecorder final : public SPL::BaseNotify {
 public:
  void OnNotify(SPL::StreamStateHelper* source) override { states.push_back(source->GetStateCode()); }
  std::vector<int32_t> states;
};

}  // namespace vqtest
