// The processor of H.264 carried as NAL units behind 4-byte big-endian lengths (the MPEG-4 systems SL
// packets of a transport stream). A unit is parsed as soon as enough of it is present and the rest passed
// over without buffering; only a unit cut by the end of a chunk has its first bytes staged. Embedded by
// value in the SL stream's typed stream.
#pragma once

#include <cstdint>

#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/h264/h264_parser.h"
#include "stream_parsing/h264/h264_parser_consumer.h"
#include "stream_parsing/h264/h264_stream.h"

namespace SPL_H264 {

class H264ParserProcessorNALU : public SPL::ParserProcessor<H264Parser, H264ParserConsumer, H264Stream> {
 public:
  static constexpr uint32_t kPrefixSize = 4;  // whatever a decoder configuration's nalLengthSize says
  // A unit is parsed once this many of its bytes are present (or all of it, when it is shorter): more than
  // any header the consumer reads on this path.
  static constexpr uint32_t kParseBytes = 2048;

  // unitStart: the chunk begins with a length prefix. Data that neither starts a unit nor continues the
  // units already followed cannot be placed: false.
  bool Process(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity,
               uint8_t unitStart) override;
  // The end of the input: a staged unit is parsed from what is there.
  bool ProcessFinal(int64_t position, const uint8_t* data, uint32_t size, uint8_t discontinuity) override;
  void Reset() override;

  uint64_t GetPendingSkip() const { return pendingSkip_; }

 private:
  // Bytes of the unit at p (length prefix included) needed before it is parsed.
  static uint32_t NeededBytes(const uint8_t* prefix);
  void ParseUnit(int64_t position, const uint8_t* unit, uint32_t held);
  // Takes bytes into the stage until the staged unit can be parsed; returns the bytes taken.
  uint32_t FillStage(const uint8_t* data, uint32_t size);
  void ParseStage();
  void Run(int64_t position, const uint8_t* data, uint32_t size);

  uint8_t stage_[kPrefixSize + kParseBytes] = {};
  uint32_t staged_ = 0;
  int64_t stagePosition_ = 0;
  uint64_t pendingSkip_ = 0;  // bytes of the current unit still to pass over
  bool inStep_ = false;       // the next byte is a length prefix, a staged unit's or a skipped unit's byte
};

}  // namespace SPL_H264
