// Format probing on inputs that no format claims: foreign containers are told by their signatures and never
// taken for elementary streams, and whatever no probe recognises is refused as an unsupported stream.
#include "demux_engine/dispatch/data_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/engine_driver.h"
#include "support/media.h"
#include "support/ps_builders.h"

namespace {

using namespace vqtest;
using DMX::DataParser;
using namespace std::string_literals;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(DataParserTest, ForeignContainersAreToldByTheirSignatures) {
  struct Case {
    Bytes data;
    bool foreign;
  };
  Bytes asf = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
               0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  const Bytes mp4 = Text(
      "\0\0\0\x18"
      "ftypisom"
      "\0\0\0\0"s);
  const std::vector<Case> cases = {
      {Text("RIF"s), false},
      {Text("RIFF"s), true},  // 4 bytes are enough for RIFF and EBML
      {{0x1A, 0x45, 0xDF, 0xA3, 0x01}, true},
      {Text("OggS"s), false},  // ... but the others need 16
      {Text("OggS0123456789ab"s), true},
      {asf, true},
      {mp4, true},
      {Text("\0\0\0\x08moovXXXXXXX"s), false},  // 15 bytes
      {Text("\0\0\0\x08moovXXXXXXXX"s), true},
      {Text("\0\0\x01\xBA"
            "XXXXXXXXXXXXXXXX"s),
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DataParser::IsForeignContainer(c.data.data(), int64_t(c.data.size())), c.foreign)
        << std::string(c.data.begin(), c.data.end());
  }
  EXPECT_FALSE(DataParser::IsForeignContainer(nullptr, 0));
}

TEST(DataParserTest, UnrecognisedInputIsRefusedInBothModes) {
  Bytes riffWithAudio = Text("RIFF\x24\0\0\0WAVEfmt "s);
  // A foreign container holding an elementary stream is not probed for one.
  Append(riffWithAudio, ReadFile(Media("es_ac3_48k.ac3")));
  Bytes noise;
  for (uint32_t i = 0; i < 300'000; ++i) noise.push_back(static_cast<uint8_t>((i * 2654435761u) >> 13));
  for (const Bytes& input : {Bytes{}, Text("RIFF"s), Text("0123456789"s), riffWithAudio, noise}) {
    for (const bool streamParser : {false, true}) {
      EngineDriver driver(streamParser);
      MemoryByteSource source(input);
      EXPECT_EQ(driver.Connect(source), SPL::rc::kUnsupportedStream) << input.size() << " " << streamParser;
      EXPECT_TRUE(driver.Outputs().empty());
      EXPECT_EQ(driver.Host().reportedType, DMX::ST_UNKNOWN);
      EXPECT_EQ(driver.Dispatcher().GetParser()->GetStreamType(), DMX::ST_UNKNOWN);
    }
  }
}

// A container inside a foreign one is taken: the signature only keeps the elementary-stream probes away.
TEST(DataParserTest, AForeignSignatureInFrontOfATransportStreamIsPassedOver) {
  Bytes riff = Text("RIFF\x24\0\0\0AVI LIST"s);
  Append(riff, ReadFile(Media("ts_mpeg2_mp2.ts")));
  EngineDriver driver;
  MemoryByteSource source(riff);
  ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
  EXPECT_EQ(driver.Host().reportedType, DMX::ST_TRANSPORT);
  EXPECT_EQ(driver.Outputs().size(), 2u);
}

// A program stream is scanned to the scan limit: with a limit of 0 one block behind the first read, so
// that a stream whose packets come later gets no output; with the default limit it does.
TEST(DataParserTest, AProgramStreamIsScannedToTheScanLimit) {
  const Bytes vob = ReadFile(Media("ps_vob.mpg"));
  const Bytes audio = ReadFile(Media("es_mp2.mp2"));
  Bytes file = Concat({vob, vob, vob});
  for (size_t at = 0, i = 0; at < audio.size(); at += 576 * 4, ++i) {
    AppendPack(file, 900'000 + i * 4 * 2160);
    AppendPes(file, {.streamId = 0xC0, .pts = 900'000 + i * 4 * 2160},
              Bytes(audio.begin() + long(at), audio.begin() + long(std::min(audio.size(), at + 576 * 4))));
  }
  for (const uint32_t limit : {0u, DMX::EConfig::kDefaultInitDataLength}) {
    EngineDriver driver;
    MemoryByteSource source(file);
    ASSERT_EQ(driver.Connect(source, {.scanLimit = limit}), SPL::rc::kOk);
    EXPECT_EQ(driver.Find("Audio (ID 192 @ Prog# 0)") != nullptr, limit != 0);
    EXPECT_NE(driver.Find("AC3 (ID 189/128 @ Prog# 0)"), nullptr);
  }
}

TEST(DataParserTest, TheFirstReadsFailureIsReturned) {
  EngineDriver driver;
  MemoryByteSource failing(ReadFile(Media("ts_mpeg2_mp2.ts")), {.failAt = 1000});
  EXPECT_EQ(driver.Connect(failing), SPL::rc::kFail);
}

}  // namespace
