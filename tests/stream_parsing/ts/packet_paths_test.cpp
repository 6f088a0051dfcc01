// The transport stream's inline path for the plain continuation packet against its general path: FFmpeg's
// stream with its packet headers damaged at random (duplicates, losses, counters, PIDs, flags, adaptation
// field control) must reach the PID streams as the same calls, with the same bytes and gap flags, when
// every packet takes the general path.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include "stream_parsing/core/base_relation.h"
#include "stream_parsing/ts/ts_stream_pid_base.h"
#include "stream_parsing/ts/ts_transport_stream.h"
#include "stream_parsing/ts/ts_transport_stream_processor.h"
#include "support/media.h"
#include "support/mpeg_es_driver.h"

namespace {

using Bytes = std::vector<uint8_t>;
// (unit start, PID, position, the bytes, gap flag)
using Call = std::tuple<bool, uint16_t, int64_t, Bytes, uint8_t>;

class TracingPIDStream : public SPL::BaseRelation, public SPL_TS::TSStreamPIDBase {
 public:
  TracingPIDStream(uint16_t pid, uint16_t program, uint8_t type, uint32_t override, std::vector<Call>* calls)
      : SPL_TS::TSStreamPIDBase(pid, program, type, override), calls_(calls) {}
  bool OnUnitStart(int64_t position, const uint8_t* data, uint32_t size, uint8_t gap) override {
    calls_->emplace_back(true, PID, position, Bytes(data, data + size), gap);
    return true;
  }
  bool OnPayload(int64_t position, const uint8_t* data, uint32_t size, uint8_t gap) override {
    calls_->emplace_back(false, PID, position, Bytes(data, data + size), gap);
    return true;
  }
  bool IsDetectionComplete(bool) override { return true; }
  void FinishDetection() override {}
  void Reset() override {}

 private:
  std::vector<Call>* calls_;
};

template <bool kGeneralOnly>
class PathStream : public SPL_TS::TSTransportStream {
 public:
  SPL_TS::TSStreamPIDBase* CreateStreamPID(uint16_t pid, uint16_t program, uint8_t type,
                                           uint32_t override) override {
    auto* stream = new TracingPIDStream(pid, program, type, override, &calls);
    AddChild(stream);
    return stream;
  }
  bool OnPacket(SPL::BaseEventParser<SPL_TS::TSPacketHdr>* event, SPL::ConsumeInfo* info) override {
    return kGeneralOnly ? OnPacketInFull(event, info) : SPL_TS::TSTransportStream::OnPacket(event, info);
  }
  void OnPCR(int64_t position, uint64_t base) override { pcrs.emplace_back(position, base); }

  std::vector<Call> calls;
  std::vector<std::tuple<int64_t, uint64_t>> pcrs;
};

template <bool kGeneralOnly>
std::tuple<std::vector<Call>, std::vector<std::tuple<int64_t, uint64_t>>> Play(const Bytes& input) {
  SPL_TS::TSTransportStreamProcessor<PathStream<kGeneralOnly>> processor;
  processor.GetParser().SetPacketSize(188);
  processor.GetConsumer().SetPacketSize(188);
  // Every fifth window follows a discontinuity of the input.
  vqtest::DriveTopLevel(
      processor, input, vqtest::CutSizes(static_cast<uint32_t>(input.size()), {4096, 1000, 65536}),
      [](size_t n) { return static_cast<uint8_t>(n % 5 == 4 ? 1 : 0); }, nullptr);
  return {processor.GetStream().calls, processor.GetStream().pcrs};
}

// One of every rate packets gets a damage of its own, chosen by the seed.
Bytes Damaged(const Bytes& file, uint32_t seed, uint32_t rate) {
  std::mt19937 random(seed);
  const auto pick = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  static constexpr uint16_t kPIDs[] = {0x0000, 0x0001, 0x000F, 0x1FFF, 0x1FC8,
                                       0x1234, 0x0100, 0x0101, 0x1000};
  Bytes out;
  out.reserve(file.size() * 2);
  for (size_t at = 0; at + 188 <= file.size(); at += 188) {
    Bytes packet(file.begin() + static_cast<std::ptrdiff_t>(at),
                 file.begin() + static_cast<std::ptrdiff_t>(at + 188));
    bool twice = false;
    if (pick(rate) == 0) {
      switch (pick(6)) {
        case 0:
          twice = true;  // a duplicate
          break;
        case 1:
          continue;  // a lost packet: the next counter skips
        case 2:
          packet[3] = static_cast<uint8_t>((packet[3] & 0xF0) | pick(16));
          break;
        case 3: {
          const uint16_t pid = kPIDs[pick(sizeof kPIDs / sizeof kPIDs[0])];
          packet[1] = static_cast<uint8_t>((packet[1] & 0xE0) | (pid >> 8));
          packet[2] = static_cast<uint8_t>(pid & 0xFF);
          break;
        }
        case 4:
          packet[1] ^= 0x40;  // payload_unit_start_indicator
          break;
        default:
          packet[3] = static_cast<uint8_t>((packet[3] & 0xCF) | (pick(4) << 4));  // adaptation_field_control
          break;
      }
    }
    out.insert(out.end(), packet.begin(), packet.end());
    if (twice) out.insert(out.end(), packet.begin(), packet.end());
  }
  return out;
}

TEST(TransportPacketPaths, TheInlinePathGivesWhatTheGeneralPathGives) {
  const Bytes file = vqtest::ReadFile(vqtest::Media("ts_h264_aac_ac3.ts"));
  for (const auto& [seed, rate] :
       std::vector<std::tuple<uint32_t, uint32_t>>{{0, 1u << 30}, {1, 50}, {2, 10}, {3, 3}, {4, 1}}) {
    SCOPED_TRACE(seed);
    const Bytes input = Damaged(file, seed, rate);
    const auto general = Play<true>(input);
    const auto inlined = Play<false>(input);
    ASSERT_GT(std::get<0>(general).size(), 100u);
    EXPECT_TRUE(std::get<0>(general) == std::get<0>(inlined));
    EXPECT_TRUE(std::get<1>(general) == std::get<1>(inlined));
  }
}

}  // namespace
