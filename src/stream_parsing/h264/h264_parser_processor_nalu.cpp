#include "stream_parsing/h264/h264_parser_processor_nalu.h"

#include <algorithm>
#include <cstring>

namespace SPL_H264 {
namespace {

uint32_t ReadPrefix(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

uint32_t H264ParserProcessorNALU::NeededBytes(const uint8_t* prefix) {
  return kPrefixSize + std::min(ReadPrefix(prefix), kParseBytes);
}

bool H264ParserProcessorNALU::Process(int64_t position, const uint8_t* data, uint32_t size,
                                      uint8_t discontinuity, uint8_t unitStart) {
  processed_ = 0;
  if (size == 0) return true;
  if (discontinuity) {
    // Bytes are missing: a staged unit is lost, and a count of bytes to pass over no longer lands on a
    // length prefix. The next unit start is where the stream is followed again.
    staged_ = 0;
    pendingSkip_ = 0;
    inStep_ = false;
  }
  if (unitStart) {
    inStep_ = true;
  } else if (!inStep_ && pendingSkip_ == 0) {
    return false;
  }
  Run(position, data, size);
  processed_ = size;
  return true;
}

bool H264ParserProcessorNALU::ProcessFinal(int64_t position, const uint8_t* data, uint32_t size, uint8_t) {
  if (size != 0 && (inStep_ || pendingSkip_ != 0)) Run(position, data, size);
  if (staged_ > kPrefixSize) ParseStage();
  staged_ = 0;
  processed_ = size;
  return true;
}

void H264ParserProcessorNALU::Reset() {
  staged_ = 0;
  pendingSkip_ = 0;
  inStep_ = false;
  ParserProcessor::Reset();
}

void H264ParserProcessorNALU::ParseUnit(int64_t position, const uint8_t* unit, uint32_t held) {
  const uint32_t length = std::min(ReadPrefix(unit), held - kPrefixSize);
  if (length == 0) return;
  if (SPL::BaseEvent* event = consumer_.ConsumeNALU(position, unit + kPrefixSize, length)) {
    stream_.OnEvent(event, &pending_);
    pending_.consumed = 0;
  }
}

uint32_t H264ParserProcessorNALU::FillStage(const uint8_t* data, uint32_t size) {
  uint32_t taken = 0;
  if (staged_ < kPrefixSize) {
    taken = std::min(kPrefixSize - staged_, size);
    std::memcpy(stage_ + staged_, data, taken);
    staged_ += taken;
    if (staged_ < kPrefixSize) return taken;
  }
  const uint32_t more = std::min(NeededBytes(stage_) - staged_, size - taken);
  std::memcpy(stage_ + staged_, data + taken, more);
  staged_ += more;
  return taken + more;
}

void H264ParserProcessorNALU::ParseStage() {
  ParseUnit(stagePosition_, stage_, staged_);
  pendingSkip_ = uint64_t(kPrefixSize) + ReadPrefix(stage_) - staged_;
  staged_ = 0;
}

void H264ParserProcessorNALU::Run(int64_t position, const uint8_t* data, uint32_t size) {
  const uint8_t* p = data;
  uint32_t left = size;
  const auto advance = [&](uint32_t n) {
    p += n;
    left -= n;
  };
  while (left > 0) {
    // The rest of a unit that was parsed from its first part.
    if (pendingSkip_ != 0) {
      const uint32_t n = uint32_t(std::min<uint64_t>(pendingSkip_, left));
      pendingSkip_ -= n;
      advance(n);
      continue;
    }
    // A unit whose first bytes came with an earlier chunk.
    if (staged_ != 0) {
      advance(FillStage(p, left));
      if (staged_ < kPrefixSize || staged_ < NeededBytes(stage_)) return;
      ParseStage();
      continue;
    }
    const int64_t at = position + (p - data);
    if (left < kPrefixSize || left < NeededBytes(p)) {
      stagePosition_ = at;
      advance(FillStage(p, left));
      continue;
    }
    // Enough of the unit is here to parse it in place.
    const uint64_t unitSize = uint64_t(kPrefixSize) + ReadPrefix(p);
    ParseUnit(at, p, uint32_t(std::min<uint64_t>(unitSize, left)));
    if (unitSize <= left) {
      advance(uint32_t(unitSize));
    } else {
      pendingSkip_ = unitSize - left;
      advance(left);
    }
  }
}

}  // namespace SPL_H264
