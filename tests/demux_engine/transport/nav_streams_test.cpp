// Navigation's transport stream starts with the layout the engine detected: a library PID stream for each
// engine PID stream, holding a typed stream for each stream that got an output, with the listener on its
// program stream.
#include <gtest/gtest.h>

#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/ts/ts_stream_pid.h"
#include "stream_parsing/ts/ts_transport_stream.h"
#include "stream_parsing/ts/ts_transport_stream_parser.h"
#include "support/engine_driver.h"
#include "support/media.h"

namespace {

using namespace vqtest;

class NoListener final : public SPL::BaseNotify {
 public:
  void OnNotify(SPL::StreamStateHelper*) override {}
};

using NavTransport = SPL::ParserProcessor<SPL_TS::TSTransportStreamParser,
                                          SPL_TS::TSTransportStreamParserConsumer, SPL_TS::TSTransportStream>;

TEST(NavStreamsTest, EveryDetectedPidIsCopiedWithItsTypedStream) {
  MemoryByteSource source(ReadFile(Media("ts_h264_aac_ac3.ts")));
  EngineDriver driver;
  ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
  NoListener listener;
  std::unique_ptr<SPL::ParserProcessorBase> nav =
      driver.Dispatcher().GetParser()->CreateNavProcessor(&listener);
  ASSERT_NE(nav, nullptr);
  SPL_TS::TSTransportStream& target = static_cast<NavTransport*>(nav.get())->GetStream();
  EXPECT_EQ(target.GetStreamPIDs(), (std::vector<uint16_t>{0x100, 0x101, 0x102}));
  for (const uint16_t pid : target.GetStreamPIDs()) {
    SCOPED_TRACE(pid);
    auto* copy = dynamic_cast<SPL_TS::TSStreamPID*>(target.FindPIDStream(pid));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetProgramNumber(), 1);
    const auto& streams = copy->GetProgramStream().GetStreams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams.begin()->first.PID, pid);
    // A typed stream: its payload drives a parser of its format.
    EXPECT_NE(streams.begin()->second->GetInnerStream(), nullptr);
  }
}

}  // namespace
