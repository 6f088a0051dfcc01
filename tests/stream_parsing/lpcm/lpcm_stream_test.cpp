// The LPCM stream as its own processor: a header at every packet start, read from its whole six bytes
// behind the substream id; continuation chunks are samples and publish nothing.
#include "stream_parsing/lpcm/lpcm_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "stream_parsing/lpcm/lpcm_stream_descriptor.h"
#include "support/audio2_media.h"
#include "support/media.h"

namespace {

using SPL_LPCM::LPCMHdr;
using SPL_LPCM::LPCMStream;

// Listens to an LPCMStream and keeps what each notification carried, so a test can feed a whole
// stream first and check order, count and last header afterwards.
class HeaderLog : public SPL::BaseNotify {
 public:
  void OnNotify(SPL::StreamStateHelper* source) override {
    // The cast is unchecked, so this listener may be attached only to a stream whose state type is
    // E_LPCMStreamState.
    auto* state = static_cast<SPL::StreamState<SPL_LPCM::E_LPCMStreamState>*>(source);
    const auto* event = state->GetEvent()->As<LPCMHdr>();
    ASSERT_NE(event, nullptr);
    positions.push_back(event->GetPosition());
    flags.push_back(event->GetFlag());
    // Copied by value, so the header can still be read once the notification is over.
    last = *event->header;
  }
  std::vector<int64_t> positions;
  std::vector<uint8_t> flags;
  LPCMHdr last;
};

TEST(LpcmStream, PublishesTheHeaderOfEachPacketStart) {
  const auto file = vqtest::ReadFile(vqtest::Media("lpcm_48k_2ch.vob"));
  const auto pes = vqtest::ProgramStreamPayloads(file, 0xBD);
  // Guards the fixed indices 3, 4 and 5 used below.
  ASSERT_GT(pes.size(), 10u);
  LPCMStream stream;
  HeaderLog log;
  stream.AddListener(&log);
  for (size_t i = 0; i < pes.size(); ++i) {
    const auto& p = pes[i];
    // Cut each payload in two: the start with the header, then samples that happen to look like one.
    const uint32_t half = uint32_t(p.data.size() / 2);
    // The flag is 1 for packet 3 alone, which lets the checks on flags[3] and flags[4] show that
    // it belongs to one packet and does not stick.
    EXPECT_TRUE(stream.Process(p.position, p.data.data(), half, i == 3, 1));
    // The remainder is computed by subtraction, so an odd payload loses no byte: 2013 bytes go in
    // as 1006 and 1007.
    EXPECT_FALSE(stream.Process(p.position + half, p.data.data(), uint32_t(p.data.size()) - half, 0, 0));
  }
  // Equal counts also prove that the second halves published nothing.
  ASSERT_EQ(log.positions.size(), pes.size());
  EXPECT_EQ(log.positions[5], pes[5].position);
  EXPECT_EQ(log.flags[3], 1);
  EXPECT_EQ(log.flags[4], 0);
  EXPECT_EQ(log.last.samplingRate, 48000u);
  EXPECT_EQ(log.last.channels, 2);
  EXPECT_EQ(stream.GetProcessed(), 0u);
  EXPECT_EQ(stream.GetCarrySkip(), 0u);
}

TEST(LpcmStream, NeedsTheWholeHeader) {
  // The substream id 0xA0 and then the six header bytes, so the sizes 0 to 6 tried below all fall
  // short.
  const uint8_t packet[] = {0xA0, 0x05, 0x00, 0x01, 0x00, 0x10, 0x80};
  LPCMStream stream;
  HeaderLog log;
  stream.AddListener(&log);
  for (uint32_t size = 0; size < sizeof packet; ++size)
    EXPECT_FALSE(stream.Process(0, packet, size, 0, 1)) << size;
  EXPECT_TRUE(log.positions.empty());
  EXPECT_TRUE(stream.Process(0, packet, sizeof packet, 0, 1));
  EXPECT_EQ(log.last.samplingRate, 96000u);
}

TEST(LpcmStream, RefusesOtherEvents) {
  LPCMStream stream;
  SPL::BaseEvent plain;
  EXPECT_FALSE(stream.OnEvent(&plain, nullptr));
}

TEST(LpcmDescriptor, ParsedHeaderTravelsWithCopies) {
  const uint8_t header[] = {0x05, 0x00, 0x01, 0x00, 0x10, 0x80};
  SPL_LPCM::LPCMStreamDescriptor d;
  // Five bytes are one too few, and the refusal must leave the descriptor undetected.
  EXPECT_FALSE(d.ParseHeader(header, 5));
  EXPECT_FALSE(d.IsDetected());
  ASSERT_TRUE(d.ParseHeader(header, sizeof header));
  EXPECT_TRUE(d.IsDetected());
  const SPL_LPCM::LPCMStreamDescriptor copy(d);
  EXPECT_TRUE(copy.IsDetected());
  EXPECT_EQ(copy.GetSamplingRate(), 96000u);
  EXPECT_EQ(copy.GetChannels(), 1);
  // The byte 0x10 is 00 01 0 000 in bits: 16-bit samples, 96 kHz, one channel.
  EXPECT_EQ(copy.GetBitsPerSample(), 16);
}

}  // namespace
