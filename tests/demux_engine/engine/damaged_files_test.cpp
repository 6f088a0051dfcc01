// Files of every container, and raw streams, damaged as real ones are: cut at an odd point, a stretch of
// bytes flipped, a hole of zeros, two pieces joined mid-packet, bytes flipped all over, and a file of zeros.
// Each is either refused as unsupported or played to its end on every output; and once the damage is behind,
// each output is exact again from the first packet of its stream that FFmpeg finds beginning after the
// damage: from there to the end its ranges are those of the undamaged file, byte for byte, at the same input
// positions (shifted by the splice) and with the same times.
#include <gtest/gtest.h>

#include "support/damaged_inputs.h"

namespace vqtest {
void PrintTo(const DamageInput& input, std::ostream* os) { *os << input.label; }
}  // namespace vqtest

namespace {

using namespace vqtest;

// Refused as unsupported, or played to the end with end of stream on every output.
void ExpectRefusedOrPlayed(const NativePlay& played) {
  if (SPL::Failed(played.connected)) {
    EXPECT_EQ(played.connected, SPL::rc::kUnsupportedStream);
    return;
  }
  EXPECT_TRUE(played.readAll);
  for (const auto& output : played.outputs) EXPECT_EQ(output.endOfStreams, 1) << output.name;
}

class DamagedFiles : public ::testing::TestWithParam<DamageInput> {
 protected:
  void SetUp() override {
    original = GetParam().bytes();
    packets = GetParam().table(GetParam());
    reference = PlayDamagedNatively(original, GetParam().streamParser);
    ASSERT_EQ(reference.connected, SPL::rc::kOk);
    ASSERT_EQ(reference.outputs.size(), GetParam().streamOfOutput.size());
  }
  void Check(Damage::Kind kind) {
    for (const Damage& damage : Damages(GetParam(), original)) {
      if (damage.kind != kind) continue;
      SCOPED_TRACE(damage.label);
      const NativePlay played = PlayDamagedNatively(damage.bytes, GetParam().streamParser);
      ExpectRefusedOrPlayed(played);
      if (kind == Damage::Kind::kCut) {
        if (SPL::Succeeded(played.connected))
          ExpectSameBeforeCut(reference.outputs, played.outputs, damage.cut);
      } else if (kind != Damage::Kind::kScatter) {
        ASSERT_EQ(played.connected, SPL::rc::kOk);
        ExpectExactAfterDamage(reference.outputs, played.outputs, packets, GetParam().streamOfOutput, damage);
      }
    }
  }

  Bytes original;
  std::vector<ProbePacket> packets;
  NativePlay reference;
};

TEST_P(DamagedFiles, CutAtOddPointsPlayToTheirEndAndKeepWhatCameBefore) { Check(Damage::Kind::kCut); }

TEST_P(DamagedFiles, AfterFlippedBytesTheOutputIsExactFromTheNextPacket) { Check(Damage::Kind::kFlip); }

// A hole takes more timestamps of one stream than of another: every stream is back on the program's time
// from its next packet.
TEST_P(DamagedFiles, AfterAHoleOfZerosTheOutputIsExactFromTheNextPacket) { Check(Damage::Kind::kZeros); }

TEST_P(DamagedFiles, BytesFlippedAllOverAreRefusedOrPlayToTheirEnd) { Check(Damage::Kind::kScatter); }

// The clock jumps at the join, so times keep one offset of their own behind it.
TEST_P(DamagedFiles, PiecesJoinedMidPacketAreExactFromTheSecondPiecesNextPacket) {
  Check(Damage::Kind::kSplice);
}

INSTANTIATE_TEST_SUITE_P(Containers, DamagedFiles, ::testing::ValuesIn(DamagedContainers()),
                         [](const auto& info) { return info.param.label; });
INSTANTIATE_TEST_SUITE_P(RawStreams, DamagedFiles, ::testing::ValuesIn(DamagedRawStreams()),
                         [](const auto& info) { return info.param.label; });

TEST(DamagedFilesZeros, AFileOfZerosIsRefusedInEitherMode) {
  for (const bool streamParser : {false, true}) {
    MemoryByteSource source(Bytes(3 << 20, 0));
    EngineDriver driver(streamParser);
    EXPECT_EQ(driver.Connect(source), SPL::rc::kUnsupportedStream) << streamParser;
  }
}

}  // namespace
