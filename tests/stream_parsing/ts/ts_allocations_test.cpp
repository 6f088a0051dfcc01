// Once its tables are known and its streams made, a transport stream is demultiplexed without a heap
// allocation: PIDs are found in flat tables, repeated PAT and PMT sections are compared and not parsed, and
// PES packets reuse their stream's buffers. The second half of each file is counted.
#include <gtest/gtest.h>

#include <algorithm>

#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/ts/ts_transport_stream.h"
#include "stream_parsing/ts/ts_transport_stream_parser.h"
#include "support/allocation_counter.h"
#include "support/media.h"

namespace {

using Processor = SPL::ParserProcessor<SPL_TS::TSTransportStreamParser,
                                       SPL_TS::TSTransportStreamParserConsumer, SPL_TS::TSTransportStream>;

TEST(TransportStreamAllocations, NoneOnceTheStreamsAreMade) {
  for (const char* name : {"ts_h264_aac_ac3.ts", "ts_mpeg2_mp2.ts", "ts_programs.ts"}) {
    SCOPED_TRACE(name);
    const auto file = vqtest::ReadFile(vqtest::Media(name));
    ASSERT_GT(file.size(), 50'000u);
    auto processor = std::make_unique<Processor>();
    processor->GetParser().SetPacketSize(188);
    processor->GetConsumer().SetPacketSize(188);
    // The file is one contiguous run, so chunks are presented in place and nothing is copied by the test.
    constexpr uint32_t kChunk = 188 * 7;
    const size_t warmUp = file.size() / 2;
    size_t offset = 0;
    bool counting = false;
    while (offset < file.size()) {
      if (!counting && offset >= warmUp) {
        vqtest::StartCountingAllocations();
        counting = true;
      }
      const auto size = static_cast<uint32_t>(std::min<size_t>(kChunk, file.size() - offset));
      processor->Process(static_cast<int64_t>(offset), file.data() + offset, size, 0, 0);
      const uint32_t processed = std::max<uint32_t>(processor->GetProcessed(), size == kChunk ? 0 : size);
      if (processed == 0) break;
      offset += processed + processor->GetCarrySkip();
    }
    vqtest::StopCountingAllocations();
    EXPECT_GT(offset, file.size() / 2);
    EXPECT_FALSE(processor->GetStream().GetStreamPIDs().empty());
    EXPECT_EQ(vqtest::AllocationsCounted(), 0);
  }
}

}  // namespace
