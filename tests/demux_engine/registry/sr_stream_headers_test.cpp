// Registry entries built from parsed headers: the frame duration and the peak-rate rule read the kept
// parameter set, as the output's creator hands it over.
#include <gtest/gtest.h>

#include <memory>

#include "demux_engine/registry/sr_root.h"
#include "demux_engine/registry/sr_stream_video.h"
#include "support/h264_bits.h"

namespace DMX {
namespace {

namespace h264 = vqtest::h264;

SPL_H264::H264StreamDescriptor DescriptorWith(const h264::SpsSpec& spec) {
  const vqtest::Bytes nal = h264::Nal(0x67, h264::SpsRbsp(spec), 0);
  SPL_H264::H264StreamDescriptor d;
  EXPECT_TRUE(d.sps.ParseNALU(nal.data(), uint32_t(nal.size())));
  return d;
}

TEST(SRStreamHeadersTest, H264EntryReadsTimingAndVariableRateHrdOfItsSps) {
  h264::SpsSpec spec;
  spec.vui = true;
  spec.numUnitsInTick = 1;
  spec.timeScale = 50;                 // 25 frames per second (E.2.1: two ticks per frame)
  spec.nalHrdBitRateMinus1 = 124'999;  // 125,000 x 64 = 8,000,000 bit/s peak, cbr_flag 0
  const SPL::StreamKey key(1, 0xE0, 0, 0, 0);

  SRRoot root(nullptr);
  root.StreamType = ST_PROGRAM;
  auto entry = std::make_unique<SRStreamH264>(&key, 8'000'000, DescriptorWith(spec));
  SRStream* e = entry.get();
  e->FirstTimestamp = 0;
  e->LastTimestamp = 10 * SPL::kUnitsPerSecond;
  root.AddStream(std::move(entry));
  EXPECT_EQ(root.GetFrameDuration(), 400'000u);

  // Timestamps give 2,000,000 bit/s: within the limit of the halved peak (4,000,000), so they win.
  e->UpdateRate(2'500'000, IM_NORMAL);
  EXPECT_EQ(root.Bitrate, 2'000'000u);
  EXPECT_DOUBLE_EQ(root.Duration, 10.0);

  // Without an HRD the declared rate is taken whole, the timestamps lie 4 times off it, and it stands.
  spec.nalHrdBitRateMinus1 = -1;
  SRRoot plain(nullptr);
  plain.StreamType = ST_PROGRAM;
  auto cbr = std::make_unique<SRStreamH264>(&key, 8'000'000, DescriptorWith(spec));
  cbr->FirstTimestamp = 0;
  cbr->LastTimestamp = 10 * SPL::kUnitsPerSecond;
  SRStream* c = cbr.get();
  plain.AddStream(std::move(cbr));
  c->UpdateRate(2'500'000, IM_NORMAL);
  EXPECT_EQ(plain.Bitrate, 8'000'000u);
  EXPECT_DOUBLE_EQ(plain.Duration, 2.5);
  EXPECT_EQ(plain.VideoRateFlag, 1);
}

}  // namespace
}  // namespace DMX
