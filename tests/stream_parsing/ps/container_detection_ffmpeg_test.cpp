// Detection through the container layers over FFmpeg's files: the library's detectors recognise every
// stream, finishing registers one typed stream per stream (and per DVD substream), and the copy for
// navigation hands fresh streams with the same keys and no descriptor.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/ps/ps_program_stream.h"
#include "stream_parsing/ps/ps_program_stream_parser.h"
#include "stream_parsing/system/ss_parser_consumer.h"
#include "stream_parsing/system/ss_system_stream.h"
#include "support/media.h"
#include "support/ps_collect.h"

namespace {

using vqtest::StateRecorder;

template <class Processor>
void DetectAll(Processor& processor, const std::vector<uint8_t>& file) {
  // The pre-scan: the first 256 KB in 64 KB reads, then a forced poll and the finish.
  const size_t end = std::min<size_t>(file.size(), 256 * 1024);
  size_t at = 0;
  while (at < end) {
    const uint32_t n = uint32_t(std::min<size_t>(end - at, 65536));
    processor.Process(int64_t(at), file.data() + at, n, 0, 0);
    at += processor.GetProcessed();
    if (processor.GetProcessed() == 0) break;
  }
  EXPECT_TRUE(processor.GetStream().IsDetectionComplete(true));
  processor.GetStream().FinishDetection();
}

std::set<std::pair<int, int>> KeysOf(const auto& streams) {
  std::set<std::pair<int, int>> keys;
  for (const auto& [key, stream] : streams) keys.emplace(key.stream_id, key.sub_stream_id);
  return keys;
}

TEST(ContainerDetection, ProgramStreamRegistersTypedStreams) {
  using Processor = SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer,
                                         SPL_PS::PSProgramStream>;
  for (const char* name : {"ps_vob.mpg", "ps_dvd.mpg"}) {
    SCOPED_TRACE(name);
    const auto file = vqtest::ReadFile(vqtest::Media(name));
    Processor processor;
    auto& ps = processor.GetStream();
    StateRecorder states;
    ps.AddListener(&states);
    DetectAll(processor, file);
    EXPECT_TRUE(ps.GetDetectors().empty());
    // The DVD's navigation packs (private_stream_2) become a plain PES stream without descriptor, keyed
    // by the first one's leading byte.
    const bool dvd = std::string(name) == "ps_dvd.mpg";
    std::set<std::pair<int, int>> expected = {{0xE0, 0}, {0xBD, 0x80}};
    if (dvd) expected.emplace(0xC0, 0);
    std::set<std::pair<int, int>> registered = expected;
    if (dvd) registered.emplace(0xBF, 0);
    EXPECT_EQ(KeysOf(ps.GetStreams()), registered);
    for (const auto& [key, stream] : ps.GetStreams()) {
      if (key.stream_id == 0xBF) {
        EXPECT_EQ(stream->GetDescriptor(), nullptr);
        continue;
      }
      EXPECT_NE(stream->GetDescriptor(), nullptr);
      EXPECT_NE(stream->GetInnerStream(), nullptr);
    }
    EXPECT_EQ(std::count(states.states.begin(), states.states.end(),
                         int32_t(SPL_PS::E_ProgramStreamState::kNewStream)),
              int(registered.size()));

    Processor navigation;
    ps.CopyStreamsTo(&navigation.GetStream());
    EXPECT_EQ(KeysOf(navigation.GetStream().GetStreams()), expected);
    for (const auto& [key, stream] : navigation.GetStream().GetStreams()) {
      EXPECT_EQ(stream->GetDescriptor(), nullptr);
      ASSERT_NE(stream->GetInnerStream(), nullptr);
      EXPECT_TRUE(*stream->GetInnerStream()->GetKey() == key);
    }
  }
}

TEST(ContainerDetection, SystemStreamRegistersTypedStreams) {
  using Processor =
      SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_SS::SSParserConsumer, SPL_SS::SSSystemStream>;
  for (const char* name : {"ss_mpeg.mpg", "ss_vcd.mpg"}) {
    SCOPED_TRACE(name);
    const auto file = vqtest::ReadFile(vqtest::Media(name));
    Processor processor;
    DetectAll(processor, file);
    const std::set<std::pair<int, int>> expected = {{0xE0, 0}, {0xC0, 0}};
    EXPECT_EQ(KeysOf(processor.GetStream().GetStreams()), expected);
    for (const auto& [key, stream] : processor.GetStream().GetStreams())
      EXPECT_NE(stream->GetDescriptor(), nullptr);
  }
}

}  // namespace
