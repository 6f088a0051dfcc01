// The transport processor's direct loop against the general scan: FFmpeg's streams in 188-, 192- and
// 204-byte units and damaged copies of them, presented in windows of many sizes, must reach the transport
// stream as the same packets, in the same order, with the same flags, and leave the same bytes unparsed.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "stream_parsing/ts/ts_transport_stream_processor.h"
#include "support/media.h"
#include "support/mpeg_es_driver.h"
#include "support/ts_harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One delivered packet reduced to the values both loops must agree on; the defaulted comparison
// covers all five, so a packet with the right PID at the wrong position still counts as a
// difference.
struct Seen {
  int64_t position;
  uint16_t pid;
  uint8_t flag;
  uint8_t counter;
  uint32_t size;
  bool operator==(const Seen&) const = default;
};

class TracingTransportStream : public vqtest::RecordingTransportStream {
 public:
  bool OnPacket(SPL::BaseEventParser<SPL_TS::TSPacketHdr>* event, SPL::ConsumeInfo* info) override {
    const SPL_TS::TSPacketHdr& h = *event->header;
    // Recorded before the base class handles the packet, so the log shows what the processor
    // delivered, whatever the base then makes of it.
    seen.push_back(
        {event->GetPosition(), h.GetPID(), event->GetFlag(), h.GetContinuityCounter(), event->GetSize()});
    return vqtest::RecordingTransportStream::OnPacket(event, info);
  }
  std::vector<Seen> seen;
};

using General = SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer,
                                     TracingTransportStream>;
using Direct = SPL_TS::TSTransportStreamProcessor<TracingTransportStream>;

struct Trace {
  std::vector<Seen> seen;
  std::vector<std::tuple<uint32_t, uint32_t>> steps;  // (processed, carry skip) after each window
  std::vector<uint64_t> pcrs;
  std::vector<std::tuple<uint16_t, int64_t, Bytes, bool>> pes;
};

// The input in reads of the sizes given in turn, each appended to what was not taken, and the final pass;
// every fifth window is flagged as following a discontinuity.
template <class Processor>
Trace Play(const Bytes& input, uint8_t packetSize, const std::vector<uint32_t>& reads) {
  Processor processor;
  // Parser and consumer each hold their own unit size, so both are set before the first window is
  // driven.
  processor.GetParser().SetPacketSize(packetSize);
  processor.GetConsumer().SetPacketSize(packetSize);
  Trace run;
  vqtest::DriveTopLevel(
      processor, input, vqtest::CutSizes(static_cast<uint32_t>(input.size()), reads),
      [](size_t n) { return static_cast<uint8_t>(n % 5 == 0 ? 1 : 0); },
      [&run](const SPL::ParserProcessorBase& p) {
        // Sampling after each window exposes a loop that consumes more or less along the way, even
        // if both end with the same packets.
        run.steps.emplace_back(p.GetProcessed(), p.GetCarrySkip());
      });
  TracingTransportStream& stream = processor.GetStream();
  run.seen = stream.seen;
  run.pcrs = stream.pcrs;
  for (const auto& [pid, pidStream] : stream.streams) {
    for (const vqtest::PesRecord& r : pidStream->packets)
      run.pes.emplace_back(pid, r.position, r.bytes, r.discontinuity);
  }
  return run;
}

// The kind of damage is matched by its exact text; a name that matches nothing, such as "none",
// returns the file unchanged.
Bytes Damaged(Bytes file, const std::string& how, uint32_t unit) {
  // Half the whole units, rounded down to a unit boundary: 1001 units of 188 bytes give 500 * 188
  // = 94000.
  const size_t middle = file.size() / unit / 2 * unit;
  // Lands inside a packet and shifts all that follows by one byte, so later packets no longer
  // start at multiples of the unit.
  if (how == "stray byte") file.insert(file.begin() + static_cast<std::ptrdiff_t>(middle + 77), 0x47);
  if (how == "lost sync") file[middle] = 0x00;
  // With 188-byte units this is 348 * 188 = 65424, the packet that straddles the end of a first
  // 65536-byte window. The file must be longer than that offset.
  if (how == "lost sync at a window's end") file[65536 / unit * unit] = 0x00;
  if (how == "long adaptation field") {
    for (size_t at = 0; at + unit <= file.size(); at += unit) {
      if (at > middle && (file[at + 3] & 0x20) != 0) {
        // A 188-byte packet has room for at most 183 bytes of adaptation field, so 200 runs past
        // its end. Only the first such packet after the middle is changed.
        file[at + 4] = 200;
        break;
      }
    }
  }
  // Each inserted byte looks like a sync byte, and 1000 is 5 * 192 + 40, so the real 192-byte
  // units resume 40 bytes out of step.
  if (how == "junk") file.insert(file.begin() + static_cast<std::ptrdiff_t>(middle), 1000, 0x47);
  if (how == "cut short") file.resize(file.size() - unit / 2);
  return file;
}

struct Input {
  const char* media;
  uint32_t unit;  // 204: the 188-byte file with parity bytes added here
  const char* damage;
};

class TransportProcessorLoop : public ::testing::TestWithParam<Input> {};

TEST_P(TransportProcessorLoop, TakesThePacketsOfTheGeneralScan) {
  const Input& c = GetParam();
  Bytes file = vqtest::ReadFile(vqtest::Media(c.media));
  // Done before the damage, whose offsets are counted in units of the final size.
  if (c.unit == 204) file = vqtest::To204(file);
  file = Damaged(std::move(file), c.damage, c.unit);
  const uint8_t unit = static_cast<uint8_t>(c.unit);
  for (const std::vector<uint32_t>& reads : std::vector<std::vector<uint32_t>>{
           {65536}, {4096}, {1000, 333, 188}, {205}, {c.unit * 3 + 7}, {c.unit + 204}}) {
    SCOPED_TRACE(reads.front());
    const Trace general = Play<General>(file, unit, reads);
    const Trace direct = Play<Direct>(file, unit, reads);
    // Two empty traces would compare equal, so the general scan must first have found a fair
    // number of packets.
    ASSERT_GT(general.seen.size(), 50u);
    EXPECT_TRUE(general.seen == direct.seen);
    EXPECT_EQ(general.steps, direct.steps);
    EXPECT_EQ(general.pcrs, direct.pcrs);
    EXPECT_TRUE(general.pes == direct.pes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, TransportProcessorLoop,
    ::testing::Values(Input{"ts_h264_aac_ac3.ts", 188, "none"}, Input{"ts_h264_ac3.m2ts", 192, "none"},
                      Input{"ts_mpeg2_mp2.ts", 204, "none"}, Input{"ts_h264_aac_ac3.ts", 188, "stray byte"},
                      Input{"ts_h264_aac_ac3.ts", 188, "lost sync"},
                      Input{"ts_h264_aac_ac3.ts", 188, "lost sync at a window's end"},
                      Input{"ts_h264_aac_ac3.ts", 188, "long adaptation field"},
                      Input{"ts_h264_ac3.m2ts", 192, "junk"}, Input{"ts_mpeg2_mp2.ts", 204, "stray byte"},
                      Input{"ts_mpeg2_mp2.ts", 188, "cut short"}),
    [](const ::testing::TestParamInfo<Input>& info) {
      std::string name =
          std::string(info.param.media) + "_" + std::to_string(info.param.unit) + "_" + info.param.damage;
      // GoogleTest accepts only letters, digits and underscores here: "ts_mpeg2_mp2.ts", 188 and
      // "cut short" become ts_mpeg2_mp2_ts_188_cut_short.
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

}  // namespace
