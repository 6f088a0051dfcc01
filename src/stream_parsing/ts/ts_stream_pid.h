// The library's PID stream: reassembles the PES packets of one PID and hands them to its program-stream
// layer, which detects the elementary stream and then feeds its typed stream. Made by the transport
// stream for each supported PMT entry; a child of the transport stream.
#pragma once

#include <array>
#include <cstdint>

#include "stream_parsing/core/base_relation.h"
#include "stream_parsing/core/parser_processor_in_place.h"
#include "stream_parsing/ps/ps_program_stream_parser.h"
#include "stream_parsing/ts/ts_program_stream.h"
#include "stream_parsing/ts/ts_stream_pid_base.h"

namespace SPL_TS {

using TSProgramStreamProcessor =
    SPL::ParserProcessorInPlace<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer,
                                TSProgramStream>;

class TSStreamPID : public SPL::BaseRelation, public TSStreamPIDBase, public TSProgramStreamProcessor {
 public:
  TSStreamPID(uint16_t PID, uint16_t program_number, uint8_t stream_type, uint32_t typeOverride);

  // A PES header that the packet cuts is collected from the following packets of the PID first.
  bool OnUnitStart(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity) override;
  bool OnPayload(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity) override;
  bool IsDetectionComplete(bool force) override;
  void FinishDetection() override;
  void SetStreamInfo(const SPL::StreamKey& key, uint8_t streamType, uint32_t override) override;
  void Reset() override;
  void ReleaseBuffers() override;
  void Drain() override;

  TSProgramStream& GetProgramStream() { return GetStream(); }

 protected:
  bool DeliverUnitStart(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity);

 private:
  // The longest PES header: 9 bytes, 255 of optional fields and stuffing, and a sub-stream byte.
  static constexpr uint32_t kMaxHeader = 9 + 255 + 1;
  std::array<uint8_t, kMaxHeader + 188> header{};
  uint32_t headerBytes = 0;  // collected so far; 0 when no header is being collected
  int64_t headerPosition = 0;
  uint8_t headerFlag = 0;
};

}  // namespace SPL_TS
