// The PES layer of a transport PID on packets built here around FFmpeg-made MPEG-2 video: a PES header that
// the first transport packet cuts, and a PES_packet_length wrapped below the header's own size (as
// recorders write for video packets beyond 64 KiB), lose no byte of the stream and keep their PTS. Output
// bytes never come from the copy the header was completed in, so an output connected as MPEG-2 PES gets
// the packets whose header came whole, each whole, and none of the others.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/container_check.h"
#include "support/engine_driver.h"
#include "support/engine_facts.h"
#include "support/media.h"
#include "support/ps_builders.h"
#include "support/ts_builder.h"

namespace {

using namespace vqtest;

constexpr uint16_t kPid = 0x100;

struct Built {
  Bytes file;
  std::vector<SPL::RefTime> times;
  Bytes wholeHeaderPackets;  // the PES packets whose header the first transport packet holds, joined
};

// The video in PES packets of 3000 bytes with a PTS each; every third one's header is cut after 5 bytes,
// every fourth one's PES_packet_length is wrapped to 2.
Built BuildTs(const Bytes& video) {
  Built out;
  TsBuilder ts;
  ts.Sections(0, PatSection(1, {{1, 0x1000}}));
  ts.Sections(0x1000, PmtSection(1, kPid, {}, {{0x02, kPid, {}}}));
  constexpr size_t kPiece = 3000;
  for (size_t at = 0, i = 0; at < video.size(); at += kPiece, ++i) {
    const Bytes piece(video.begin() + static_cast<ptrdiff_t>(at),
                      video.begin() + static_cast<ptrdiff_t>(std::min(video.size(), at + kPiece)));
    const uint64_t pts = 90'000 + i * 3600;
    out.times.push_back(SPL::PtsToTime(static_cast<int64_t>(pts)));
    Bytes pes;
    AppendPes(pes, PesSpec{0xE0, pts}, piece);
    if (i % 4 == 3) {
      pes[4] = 0;
      pes[5] = 2;
    }
    if (i % 3 == 2) {
      ts.Packet(kPid, true, pes.data(), 5);
      for (size_t k = 5; k < pes.size(); k += 184)
        ts.Packet(kPid, false, pes.data() + k, std::min<size_t>(184, pes.size() - k));
    } else {
      ts.Pes(kPid, pes, i == 0 ? std::optional<uint64_t>(80'000) : std::nullopt);
      Append(out.wholeHeaderPackets, pes);
    }
  }
  ts.Null();
  out.file = ts.bytes();
  return out;
}

TEST(PidPesTest, CutHeadersAndWrappedLengthsLoseNothing) {
  const Bytes video = ReadFile(Media("pva_video.m2v"));
  const Built built = BuildTs(video);
  for (const bool pes : {false, true}) {
    SCOPED_TRACE(pes);
    MemoryByteSource source(built.file);
    EngineDriver driver;
    PlayOptions options;
    options.pesOutputs = pes;
    ASSERT_EQ(driver.Connect(source, options), SPL::rc::kOk);
    ASSERT_TRUE(driver.Play(source, options));
    const DriverOutput* output = driver.Find("Video (PID 256 @ Prog# 1)");
    ASSERT_NE(output, nullptr);
    const Bytes& joined = output->sink.Joined();
    // Every sample's bytes are the file's own, at the sample's position (the first bytes of a packet, short
    // of an MPEG-2 PES output, start behind the PES header there): none comes from a copy.
    for (const RecordedRange& r : output->sink.Ranges()) {
      const auto begin = joined.begin() + static_cast<ptrdiff_t>(r.offset);
      const auto end = begin + r.length;
      const auto at = built.file.begin() + r.position;
      const auto window = std::min(built.file.end(), at + (pes ? 0 : 300) + r.length);
      ASSERT_TRUE(std::search(at, window, begin, end) == at ||
                  (!pes && std::search(at, window, begin, end) != window))
          << r.position;
    }
    if (pes) {
      EXPECT_TRUE(joined == built.wholeHeaderPackets) << FirstDifference(joined, built.wholeHeaderPackets);
      continue;
    }
    EXPECT_TRUE(joined == video) << joined.size() << " of " << video.size();
    ExpectTimesFollowPts(*output, built.times);
  }
}

}  // namespace
