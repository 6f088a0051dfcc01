// The damaged files of the engine's table, played by the module itself in a real filter graph from memory:
// each is refused at connection or plays to EC_COMPLETE with end of stream on every output; what came before
// a cut is as in the whole file; after flipped bytes, a hole of zeros or a join every output is exact again
// from its stream's next packet, as the undamaged file plays through the same graph; and whatever the graph
// gives of a damaged file (bytes flipped all over too) is what the native driver gives of it. A file of zeros
// is refused by both filters.
#include <gtest/gtest.h>

#include "support/damaged_inputs.h"
#include "support/graph_player.h"
#include "support/graph_watchdog.h"

namespace vqtest {
void PrintTo(const DamageInput& input, std::ostream* os) { *os << input.label; }
}  // namespace vqtest

namespace {

using namespace vqtest;

struct GraphPlay {
  HRESULT connected = E_FAIL;
  bool pinsAfterRefusal = false;  // a refused input left output pins behind
  bool complete = false;
  std::vector<PlayedOutput> outputs;
};

GraphPlay PlayInGraph(const Bytes& bytes, bool streamParser) {
  GraphPlay play;
  Graph graph;
  if (!graph.AddSplitter(streamParser ? velquard::CLSID_StreamParser : velquard::CLSID_Demultiplexer)) {
    ADD_FAILURE() << "no splitter";
    return play;
  }
  play.connected = graph.ConnectBytes(bytes);
  if (FAILED(play.connected)) {
    play.pinsAfterRefusal = !Pins(graph.Splitter(), PINDIR_OUTPUT).empty();
    return play;
  }
  graph.ConnectSinks();
  play.complete = graph.RunToCompletion();
  for (auto& out : graph.Outputs()) {
    EXPECT_NE(out.sink, nullptr) << "an output pin that no sink takes";
    if (out.sink) play.outputs.push_back(AsPlayed(out.name, out.sink->Record()));
  }
  return play;
}

// The graph gives of a damaged file what the native driver gives of it, range for range.
void ExpectSameAsNative(const NativePlay& native, const GraphPlay& graph) {
  ASSERT_EQ(graph.outputs.size(), native.outputs.size());
  for (size_t k = 0; k < native.outputs.size(); ++k) {
    const PlayedOutput& e = native.outputs[k];
    const PlayedOutput& g = graph.outputs[k];
    SCOPED_TRACE(e.name);
    ASSERT_EQ(g.ranges.size(), e.ranges.size());
    EXPECT_TRUE(g.bytes == e.bytes);
    for (size_t i = 0; i < e.ranges.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(g.ranges[i].position, e.ranges[i].position);
      ASSERT_EQ(g.ranges[i].length, e.ranges[i].length);
      ASSERT_EQ(g.ranges[i].time, e.ranges[i].time);
      ASSERT_EQ(g.ranges[i].discontinuity, e.ranges[i].discontinuity);
    }
  }
}

class DamagedFilesInGraph : public ModuleGraphTest, public ::testing::WithParamInterface<DamageInput> {};

TEST_P(DamagedFilesInGraph, EachDamageIsRefusedOrPlaysToItsEndAndIsExactAgainAfterIt) {
  const DamageInput& input = GetParam();
  Watchdog guard("the damaged forms of " + input.label, std::chrono::seconds(300));
  const Bytes original = input.bytes();
  const std::vector<ProbePacket> packets = input.table(input);
  const GraphPlay reference = PlayInGraph(original, input.streamParser);
  ASSERT_EQ(reference.connected, S_OK);
  ASSERT_TRUE(reference.complete);
  ASSERT_EQ(reference.outputs.size(), input.streamOfOutput.size());

  int refused = 0, played = 0;
  for (const Damage& damage : Damages(input, original)) {
    SCOPED_TRACE(damage.label);
    const GraphPlay play = PlayInGraph(damage.bytes, input.streamParser);
    if (FAILED(play.connected)) {
      // Only a cut may be refused; flips and joins keep the start of the file.
      EXPECT_EQ(damage.kind, Damage::Kind::kCut);
      EXPECT_FALSE(play.pinsAfterRefusal);
      ++refused;
      continue;
    }
    ++played;
    ASSERT_TRUE(play.complete) << "no EC_COMPLETE";
    for (const auto& out : play.outputs) EXPECT_EQ(out.endOfStreams, 1) << out.name;
    if (damage.kind == Damage::Kind::kCut) {
      ExpectSameBeforeCut(reference.outputs, play.outputs, damage.cut);
    } else if (damage.kind != Damage::Kind::kScatter) {
      ExpectExactAfterDamage(reference.outputs, play.outputs, packets, input.streamOfOutput, damage);
    }
    // The filter reads 64 KB buffers.
    ExpectSameAsNative(PlayDamagedNatively(damage.bytes, input.streamParser, 65536), play);
  }
  RecordProperty("refused", refused);
  RecordProperty("played", played);
}

INSTANTIATE_TEST_SUITE_P(Containers, DamagedFilesInGraph, ::testing::ValuesIn(DamagedContainers()),
                         [](const auto& info) { return info.param.label; });
INSTANTIATE_TEST_SUITE_P(RawStreams, DamagedFilesInGraph, ::testing::ValuesIn(DamagedRawStreams()),
                         [](const auto& info) { return info.param.label; });

class DamagedZerosInGraph : public ModuleGraphTest {};

TEST_F(DamagedZerosInGraph, AFileOfZerosIsRefusedByBothFiltersAndLeavesNoPin) {
  for (const bool streamParser : {false, true}) {
    SCOPED_TRACE(streamParser);
    const GraphPlay play = PlayInGraph(Bytes(3 << 20, 0), streamParser);
    EXPECT_TRUE(FAILED(play.connected));
    EXPECT_FALSE(play.pinsAfterRefusal);
  }
}

}  // namespace
