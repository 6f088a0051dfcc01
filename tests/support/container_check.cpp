/*
 * Compares what a play recorded with FFmpeg's copies of the same streams and ffprobe's packet
 * table. ExpectOutputs first matches the set of output names, then takes each expected output
 * through codec, bytes and times. Its byte check may fail and still let the times be compared,
 * whereas a missing output or an empty reference stream ends the whole check.
 */
#include "support/container_check.h"

#include <algorithm>

namespace vqtest {

namespace {
// One tick of the 90 kHz system clock in 100-ns units, rounded up.
constexpr SPL::RefTime kTick = 112;

// The stream less `count` bytes at the start of each of its packets, by ffprobe's packet sizes.
Bytes StripPacketStarts(const Bytes& es, const std::string& packetsCsv, int streamIndex, uint32_t count) {
  Bytes out;
  size_t at = 0;
  for (const ProbePacket& p : ReadProbePackets(Media(packetsCsv))) {
    if (p.streamIndex != streamIndex) continue;
    // The packet must lie inside the stream and hold the bytes to strip. An empty result stands
    // for a table that does not fit, and ExpectOutputs fails on it.
    if (at + p.size > es.size() || p.size < count) return {};
    out.insert(out.end(), es.begin() + static_cast<ptrdiff_t>(at + count),
               es.begin() + static_cast<ptrdiff_t>(at + p.size));
    at += p.size;
  }
  // The packet sizes must add up to exactly the stream's length, or later cuts would have fallen
  // at the wrong places.
  return at == es.size() ? out : Bytes{};
}

}  // namespace

std::vector<SPL::RefTime> ProbeTimes(const std::string& packetsCsv, int streamIndex) {
  std::vector<SPL::RefTime> times;
  for (const ProbePacket& p : ReadProbePackets(Media(packetsCsv)))
    if (p.streamIndex == streamIndex && p.pts) times.push_back(SPL::PtsToTime(*p.pts));
  return times;
}

std::vector<SPL::RefTime> OutputTimes(const DriverOutput& output) {
  std::vector<SPL::RefTime> times;
  for (const RecordedRange& r : output.sink.Ranges())
    if (r.time != SPL::TIME_NONE) times.push_back(r.time);
  return times;
}

void ExpectTimesFollowPts(const DriverOutput& output, const std::vector<SPL::RefTime>& pts) {
  const std::vector<SPL::RefTime> times = OutputTimes(output);
  ASSERT_EQ(times.size(), pts.size()) << output.name;
  ASSERT_GE(times.size(), 3u) << output.name;
  for (size_t i = 2; i < times.size(); ++i) {
    // Measuring from the second time cancels a constant offset: PTS times 1000 and 4000 match
    // output times 200 and 3200, both 3000 apart.
    const SPL::RefTime want = pts[i] - pts[1];
    const SPL::RefTime got = times[i] - times[1];
    // A tick is 10,000,000 / 90,000 = 111.1 units, so 112 lets a rounding difference of one tick
    // pass.
    ASSERT_LE(std::abs(got - want), kTick) << output.name << " sample " << i;
  }
}

void ExpectOutputs(EngineDriver& driver, const std::vector<ExpectedOutput>& expected,
                   const std::string& packets) {
  std::vector<std::string> names;
  names.reserve(driver.Outputs().size());
  for (const auto& output : driver.Outputs()) names.push_back(output->name);
  std::vector<std::string> wanted;
  wanted.reserve(expected.size());
  for (const ExpectedOutput& e : expected) wanted.push_back(e.name);
  // Sorting both lists makes the order of outputs irrelevant, while a duplicate or extra name
  // still fails.
  std::sort(names.begin(), names.end());
  std::sort(wanted.begin(), wanted.end());
  ASSERT_EQ(names, wanted);
  for (const ExpectedOutput& e : expected) {
    SCOPED_TRACE(e.name);
    const DriverOutput* output = driver.Find(e.name);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->codec, e.codec);
    Bytes es = ReadFile(Media(e.elementaryStream));
    if (e.strippedPerPacket) es = StripPacketStarts(es, packets, e.streamIndex, e.strippedPerPacket);
    ASSERT_FALSE(es.empty());
    EXPECT_TRUE(output->sink.Joined() == es)
        << "joined " << output->sink.Joined().size() << " bytes, the stream has " << es.size();
    ExpectTimesFollowPts(*output, ProbeTimes(packets, e.streamIndex));
  }
}

}  // namespace vqtest
