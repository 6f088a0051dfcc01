// The ADTS and LATM probes: FFmpeg's streams are recognised with FFmpeg's rate and channels, near misses
// are refused, and no probe reads or copies past the bytes it was given.
#include "stream_parsing/aac/aac_stream_descriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "stream_parsing/aac/aac_audio_specific_config.h"
#include "stream_parsing/aac/aac_payload_length_info.h"
#include "stream_parsing/aac/aac_stream_mux_config.h"
#include "stream_parsing/core/bitstream_reader.h"
#include "support/audio2_bits.h"
#include "support/audio2_media.h"
#include "support/media.h"

namespace {

using SPL_AAC::AACStreamDescriptor;
using vqtest::AdtsFields;
using vqtest::LatmFields;

// Both probes of the stream descriptor run over media files, over frames built from the syntax and
// over damaged or cut input. Expected rates, channels, sizes and positions come from the CSV lists
// or follow from the 200-byte length of a default ADTS frame. Exact puts input into a block of its
// own size, so that a sanitizer build reports a read past the end. The last group goes below the
// probe and parses the LATM configuration and payload lengths directly, where one bit reader must
// pass through both in order.
std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A copy on the heap of exactly size bytes, so that the sanitizer sees any read past them.
std::unique_ptr<uint8_t[]> Exact(const uint8_t* data, size_t size) {
  // An empty input still gets a one-byte block, so the probe receives a real pointer with size 0.
  auto copy = std::make_unique<uint8_t[]>(size ? size : 1);
  if (size) std::memcpy(copy.get(), data, size);
  return copy;
}

// The frames are identical, so with the default length frame n starts at byte n * 200; the offsets
// in the tests below rely on this.
std::vector<uint8_t> AdtsRun(uint32_t frames, AdtsFields f = {}) {
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < frames; ++i) {
    const auto frame = vqtest::MakeAdtsFrame(f);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

TEST(AdtsProbe, RecognisesFfmpegStreamsWithTheirRateAndChannels) {
  for (const std::string name : {"adts_48k_2ch", "adts_44k_1ch", "adts_48k_8ch"}) {
    const auto file = vqtest::ReadFile(vqtest::Media(name + ".aac"));
    const auto stream = vqtest::ReadCsv(vqtest::Media(name + ".streams.csv"));
    const auto frames = vqtest::ReadCsv(vqtest::Media(name + ".frames.csv"));
    AACStreamDescriptor d;
    ASSERT_TRUE(d.Detect(file.data(), uint32_t(file.size()), true)) << name;
    EXPECT_TRUE(d.IsDetected());
    EXPECT_EQ(d.GetSamplingRate(), std::stoul(stream[0][0])) << name;
    EXPECT_EQ(d.GetChannels(), std::stoul(stream[0][1])) << name;
    EXPECT_EQ(d.IsLATM(), 0);
    // A successful probe leaves no position to resume from.
    EXPECT_EQ(d.GetResumePosition(), nullptr);
    // The kept bytes are the seventh frame, the sixth that agreed with its predecessor.
    const size_t at = std::stoul(frames[6][3]);
    // The whole seventh frame is kept, header and payload, not just its 7 or 9 header bytes.
    ASSERT_EQ(d.GetHeaderByteCount(), std::stoul(frames[6][2])) << name;
    EXPECT_EQ(std::memcmp(d.GetHeaderBytes(), file.data() + at, d.GetHeaderByteCount()), 0);
  }
}

TEST(AdtsProbe, RefusesMpegAudioThatSharesTheSyncword) {
  const auto file = vqtest::ReadFile(vqtest::Media("mpa_48k_2ch.mp2"));
  AACStreamDescriptor d;
  // MPEG audio opens with the same set bits, so the syncword alone cannot tell the two apart; the
  // layer bits, always 0 in ADTS, differ.
  EXPECT_FALSE(d.Detect(file.data(), uint32_t(file.size()), true));
  EXPECT_FALSE(d.IsDetected());
}

TEST(AdtsProbe, StrictAndLooseRuns) {
  AdtsFields mono;
  mono.channelConfiguration = 1;
  // Strict, the stereo run breaks at the change and the mono run after it is the stream; loose, the
  // change is followed.
  const auto changed = Concat({AdtsRun(3), AdtsRun(8, mono)});
  AACStreamDescriptor d;
  ASSERT_TRUE(d.Detect(changed.data(), uint32_t(changed.size()), true));
  EXPECT_EQ(d.GetChannels(), 1);
  // The mono run starts at frame 3 and its seventh frame is kept, so the bytes come from frame 3 +
  // 6 = 9.
  EXPECT_EQ(std::memcmp(d.GetHeaderBytes(), changed.data() + 9 * 200, 200), 0);
  // The descriptor is used again without a reset, so a new Detect must replace the earlier result.
  ASSERT_TRUE(d.Detect(changed.data(), uint32_t(changed.size()), false));
  // The change comes at frame 3, and the later channel count is the one reported.
  EXPECT_EQ(d.GetChannels(), 1);

  // Garbage before the first frame is scanned over; strict, a gap between frames breaks the run before
  // it, and the run after it is taken.
  std::vector<uint8_t> garbage(37, 0x11);
  const auto late = Concat({garbage, AdtsRun(8)});
  EXPECT_TRUE(AACStreamDescriptor().Detect(late.data(), uint32_t(late.size()), true));
  const auto gap = Concat({AdtsRun(3), garbage, AdtsRun(8)});
  ASSERT_TRUE(d.Detect(gap.data(), uint32_t(gap.size()), true));
  // Three frames, 37 bytes of garbage and six more frames precede the kept one: 37 + 9 * 200.
  EXPECT_EQ(std::memcmp(d.GetHeaderBytes(), gap.data() + 37 + 9 * 200, 200), 0);
  EXPECT_TRUE(AACStreamDescriptor().Detect(gap.data(), uint32_t(gap.size()), false));

  // Runs that break everywhere are refused.
  auto broken = AdtsRun(12);
  // Every second frame is spoilt. The mask covers the four bits of the sampling index in the third
  // header byte, so each good frame is followed by one that does not parse and no run gets past
  // its first frame.
  for (size_t frame = 1; frame < 12; frame += 2) broken[frame * 200 + 2] |= 0x3C;  // sampling index 15
  EXPECT_FALSE(AACStreamDescriptor().Detect(broken.data(), uint32_t(broken.size()), true));
}

// A buffer of candidates whose runs break costs a bounded number of runs: 64 are passed over, 65 refuse.
TEST(AdtsProbe, GivesWayToTheNextCandidateAFewDozenTimes) {
  // A valid frame followed by garbage: it looks like a start, but nothing confirms it. Each copy
  // takes 237 bytes.
  const auto lone = Concat({AdtsRun(1), std::vector<uint8_t>(37, 0x11)});
  for (const auto& [lones, found] : {std::pair{64, true}, std::pair{65, false}}) {
    std::vector<uint8_t> data;
    for (int i = 0; i < lones; ++i) data.insert(data.end(), lone.begin(), lone.end());
    const auto run = AdtsRun(8);
    // The good run is there in both cases; with 65 false starts before it, the probe gives up
    // without reaching it.
    data.insert(data.end(), run.begin(), run.end());
    EXPECT_EQ(AACStreamDescriptor().Detect(data.data(), uint32_t(data.size()), true), found) << lones;
  }
}

TEST(AdtsProbe, AcceptsTwoFramesThatFillTheBuffer) {
  const auto two = AdtsRun(2);
  AACStreamDescriptor d;
  // Two frames are far fewer than a long buffer supplies, but they are enough when the buffer ends
  // exactly with the second.
  ASSERT_TRUE(d.Detect(two.data(), uint32_t(two.size()), true));
  // The bytes kept are those of the second frame, the one that agreed with its predecessor.
  EXPECT_EQ(d.GetHeaderByteCount(), 200u);
  const auto one = AdtsRun(1);
  // A single frame has no successor to confirm it, even though it fills the buffer.
  EXPECT_FALSE(AACStreamDescriptor().Detect(one.data(), uint32_t(one.size()), true));
}

TEST(AdtsProbe, KeepsOnlyTheBytesThereAreOfACutFrame) {
  // The second frame claims 1000 bytes; the buffer ends 100 bytes into it.
  AdtsFields big;
  big.frameLength = 1000;
  auto data = Concat({vqtest::MakeAdtsFrame(big), vqtest::MakeAdtsFrame(big)});
  // 1000 bytes of the first frame and 100 of the second, whose header is therefore complete while
  // its payload is cut.
  data.resize(1100);
  const auto exact = Exact(data.data(), data.size());
  AACStreamDescriptor d;
  ASSERT_TRUE(d.Detect(exact.get(), uint32_t(data.size()), true));
  EXPECT_EQ(d.GetHeaderByteCount(), 100u);
}

TEST(AdtsProbe, EveryPrefixOfAStreamStaysInsideIt) {
  const auto file = vqtest::ReadFile(vqtest::Media("adts_44k_1ch.aac"));
  // Steps of 7 bytes make the cuts fall at many different places within header and payload.
  for (size_t size = 0; size < 2000 && size <= file.size(); size += 7) {
    const auto exact = Exact(file.data(), size);
    AACStreamDescriptor d;
    // Whether a given prefix is accepted is left open; what must hold is that an accepted one
    // never claims more bytes than it was given.
    if (d.Detect(exact.get(), uint32_t(size), true)) {
      EXPECT_LE(d.GetHeaderByteCount(), size);
    }
  }
}

TEST(AdtsProbe, CopiesCarryHeaderBytesAndFlags) {
  const auto run = AdtsRun(8);
  AACStreamDescriptor d;
  ASSERT_TRUE(d.Detect(run.data(), uint32_t(run.size()), true));
  const AACStreamDescriptor copy(d);
  EXPECT_TRUE(copy.IsDetected());
  EXPECT_EQ(copy.GetSamplingRate(), 48000u);
  EXPECT_EQ(copy.GetHeaderByteCount(), 200u);
  AACStreamDescriptor assigned;
  assigned = d;
  EXPECT_EQ(assigned.GetChannels(), 2);
  // Different pointers show that assignment copies the bytes, so that neither descriptor depends
  // on the lifetime of the other.
  EXPECT_NE(assigned.GetHeaderBytes(), d.GetHeaderBytes());
}

// LATM --------------------------------------------------------------------------------------------------

struct LoasFrame {
  size_t position;
  size_t size;
};

// Splits a LOAS file by its length fields alone, without checking the syncword, as a reference
// that does not depend on the parser under test.
std::vector<LoasFrame> LoasFrames(const std::vector<uint8_t>& file) {
  std::vector<LoasFrame> out;
  for (size_t at = 0; at + 3 <= file.size();) {
    // The length has 13 bits, the low 5 of the second byte and all 8 of the third, and leaves out
    // the 3 header bytes. Bytes 0x56 0xE1 0x0A give 256 + 10 + 3 = 269. The size is at least 3, so
    // the loop always advances.
    const size_t size = 3 + ((file[at + 1] & 0x1F) << 8 | file[at + 2]);
    out.push_back({at, size});
    at += size;
  }
  return out;
}

TEST(LatmProbe, RecognisesFfmpegStreamsWithTheirRateAndChannels) {
  for (const std::string name : {"latm_44k_2ch", "latm_32k_1ch"}) {
    const auto file = vqtest::ReadFile(vqtest::Media(name + ".latm"));
    const auto stream = vqtest::ReadCsv(vqtest::Media(name + ".streams.csv"));
    const auto probed = vqtest::ReadCsv(vqtest::Media(name + ".frames.csv"));
    const auto frames = LoasFrames(file);
    ASSERT_EQ(frames.size(), probed.size()) << name;
    uint32_t withConfig = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].position, std::stoul(probed[i][3]));
      EXPECT_EQ(frames[i].size, std::stoul(probed[i][2]));
      const uint8_t* at = file.data() + frames[i].position;
      // The probe gets everything up to the end of the file, so it also sees the frames that
      // follow.
      const uint32_t size = uint32_t(file.size() - frames[i].position);
      // The top bit of byte 3 is the first one after the 24-bit sync layer.
      const bool ownConfig = (at[3] & 0x80) == 0;  // useSameStreamMux 0
      AACStreamDescriptor d;
      // Works in both directions: a frame with its own configuration must be accepted, and one
      // that reuses an earlier configuration refused.
      ASSERT_EQ(d.DetectLATM(at, size), ownConfig) << name << " frame " << i;
      if (!ownConfig) continue;
      ++withConfig;
      EXPECT_EQ(d.IsLATM(), 1);
      EXPECT_TRUE(d.IsDetected());
      EXPECT_EQ(d.GetSamplingRate(), std::stoul(stream[0][0])) << name;
      EXPECT_EQ(d.GetChannels(), std::stoul(stream[0][1])) << name;
      // ffprobe's frame duration, in 1/28224000 s.
      EXPECT_EQ(d.GetHeader().duration, std::stoll(probed[i][1]) * 10'000'000 / 28'224'000);
      // The kept bytes start at the sync layer and may be fewer than the whole frame.
      EXPECT_LE(d.GetHeaderByteCount(), frames[i].size);
      EXPECT_EQ(std::memcmp(d.GetHeaderBytes(), at, d.GetHeaderByteCount()), 0);
    }
    EXPECT_GE(withConfig, 1u);
    EXPECT_LT(withConfig, frames.size()) << "FFmpeg repeats the configuration, not in every frame";
  }
}

TEST(LatmProbe, CutFramesStayInsideTheirBytes) {
  const auto file = vqtest::ReadFile(vqtest::Media("latm_44k_2ch.latm"));
  for (size_t size = 0; size <= 64; ++size) {
    const auto exact = Exact(file.data(), size);
    AACStreamDescriptor d;
    if (d.DetectLATM(exact.get(), uint32_t(size))) {
      EXPECT_LE(d.GetHeaderByteCount(), size);
    }
  }
  // The configuration of FFmpeg's first frame ends within a few bytes: cut before it, it is refused.
  AACStreamDescriptor d;
  // Five bytes are the 3 of the sync layer and only two of what follows.
  EXPECT_FALSE(d.DetectLATM(file.data(), 5));
}

// One built frame with the expected result; for a refused frame the rate, channels and duration
// are not compared.
struct LatmCase {
  const char* what;
  LatmFields fields;
  bool accepted;
  uint32_t rate;
  uint8_t channels;
  int64_t duration;
};

std::vector<LatmCase> LatmCases() {
  std::vector<LatmCase> cases;
  LatmFields plain;
  cases.push_back({"AAC LC 44.1 kHz stereo", plain, true, 44100, 2, 232199});
  LatmFields sbr;  // HE-AAC: a 24 kHz core, 48 kHz out
  // Object type 5 signals SBR: index 6 is the 24000 Hz core and extension index 3 the 48000 Hz
  // output. The duration follows the core, 1024 / 24000 s = 426666 units, which is 2048 samples at
  // the output rate.
  sbr.objectType = 5;
  sbr.samplingFrequencyIndex = 6;
  sbr.extensionFrequencyIndex = 3;
  cases.push_back({"explicit SBR", sbr, true, 48000, 2, 426666});
  LatmFields ps = sbr;  // HE-AAC v2: mono core, stereo out
  // Object type 29 signals parametric stereo, so the channel count must come out as 2 although the
  // configuration says 1.
  ps.objectType = 29;
  ps.channelConfiguration = 1;
  cases.push_back({"explicit PS", ps, true, 48000, 2, 426666});
  LatmFields explicitRate;
  // Index 15 is the escape to a frequency written out in the configuration, valid here but not in
  // an ADTS header.
  explicitRate.samplingFrequencyIndex = 15;
  explicitRate.explicitFrequency = 44100;
  cases.push_back({"explicit frequency", explicitRate, true, 44100, 2, 232199});
  LatmFields seven;
  // Configuration 7 means eight channels, not seven.
  seven.channelConfiguration = 7;
  cases.push_back({"7.1", seven, true, 44100, 8, 232199});
  LatmFields fixed;
  // A fixed length is announced in the configuration, so the frame carries no length field before
  // its payload.
  fixed.frameLengthType = 1;
  fixed.payloadLength = 10;
  cases.push_back({"fixed frame length", fixed, true, 44100, 2, 232199});
  LatmFields other;
  other.otherDataBytes = 2;
  other.crcCheckPresent = 1;
  cases.push_back({"other data and CRC", other, true, 44100, 2, 232199});
  LatmFields longPayload;
  // A length byte of 255 means that another one follows; the first byte below 255 ends the sum.
  longPayload.payloadLength = 600;  // MuxSlotLengthBytes 255 + 255 + 90
  cases.push_back({"escaped payload length", longPayload, true, 44100, 2, 232199});
  LatmFields sameMux;
  sameMux.useSameStreamMux = 1;
  cases.push_back({"no configuration of its own", sameMux, false, 0, 0, 0});
  LatmFields version1;
  version1.audioMuxVersion = 1;
  cases.push_back({"audioMuxVersion 1", version1, false, 0, 0, 0});
  LatmFields reserved;
  reserved.frameLengthType = 2;
  cases.push_back({"frameLengthType 2", reserved, false, 0, 0, 0});
  LatmFields sync;
  // One bit away from the LOAS syncword 0x2B7.
  sync.syncword = 0x2B6;
  cases.push_back({"syncword", sync, false, 0, 0, 0});
  LatmFields reservedRate;
  // Index 13 has no frequency assigned to it, unlike the escape at 15.
  reservedRate.samplingFrequencyIndex = 13;
  cases.push_back({"reserved frequency index", reservedRate, false, 0, 0, 0});
  return cases;
}

TEST(LatmProbe, FramesBuiltFromTheSyntax) {
  for (const auto& c : LatmCases()) {
    const auto frame = vqtest::MakeLatmFrame(c.fields);
    // The exact block matters for refused frames as well, since reading too far is an error
    // whatever the answer.
    const auto exact = Exact(frame.data(), frame.size());
    AACStreamDescriptor d;
    ASSERT_EQ(d.DetectLATM(exact.get(), uint32_t(frame.size())), c.accepted) << c.what;
    if (!c.accepted) {
      EXPECT_FALSE(d.IsDetected()) << c.what;
      continue;
    }
    EXPECT_EQ(d.GetSamplingRate(), c.rate) << c.what;
    EXPECT_EQ(d.GetChannels(), c.channels) << c.what;
    EXPECT_EQ(d.GetHeader().duration, c.duration) << c.what;
    EXPECT_LE(d.GetHeaderByteCount(), frame.size()) << c.what;
  }
}

TEST(LatmProbe, RefusesFramesWhoseLengthsDoNotHold) {
  // The payload announced runs past the frame.
  auto frame = vqtest::MakeLatmFrame({});
  // Only the low byte of the 13-bit length changes. The frame's own bytes are all still there, so
  // the refusal rests on the announced length alone.
  frame[2] = uint8_t(frame[2] - 5);  // audioMuxLengthBytes five short
  EXPECT_FALSE(AACStreamDescriptor().DetectLATM(frame.data(), uint32_t(frame.size())));
  // The frame that follows inside the buffer must start with the syncword.
  const auto good = vqtest::MakeLatmFrame({});
  auto two = Concat({good, good});
  // The control case: two intact frames pass, so the refusal after the next change is due to the
  // flipped bit.
  EXPECT_TRUE(AACStreamDescriptor().DetectLATM(two.data(), uint32_t(two.size())));
  // The top three bits of a frame's second byte belong to the syncword, and 0x20 is the lowest of
  // them; the length bits stay as they were.
  two[good.size() + 1] ^= 0x20;
  EXPECT_FALSE(AACStreamDescriptor().DetectLATM(two.data(), uint32_t(two.size())));
}

TEST(LatmConfig, ExplicitSbrReadsTheCoreObjectTypeAndItsConfig) {
  LatmFields f;
  f.objectType = 5;
  f.samplingFrequencyIndex = 6;
  f.extensionFrequencyIndex = 3;
  const auto frame = vqtest::MakeLatmFrame(f);
  SPL::BitstreamReader bits(frame.data(), uint32_t(frame.size()));
  bits.Skip(24);  // sync layer
  bits.Skip(1);   // useSameStreamMux
  SPL_AAC::AACLATMStreamMuxConfig config;
  ASSERT_TRUE(config.Parse(bits));
  const auto& asc = config.streamConfig[0];
  EXPECT_TRUE(asc.IsValid());
  // After the SBR signal the configuration names the core's own type, here 2 for AAC LC, and the
  // signalled 5 moves to the extension field.
  EXPECT_EQ(asc.audioObjectType, 2);
  EXPECT_EQ(asc.extensionAudioObjectType, 5);
  EXPECT_EQ(asc.sbrPresent, 1);
  EXPECT_EQ(asc.psPresent, 0);
  // Core and output rate are kept apart here; the probe reports the output rate.
  EXPECT_EQ(asc.samplingFrequency, 24000u);
  EXPECT_EQ(asc.extensionSamplingFrequency, 48000u);
  EXPECT_EQ(config.frameLengthType[0], 0);
  SPL_AAC::AACPayloadLengthInfo lengths;
  // Has to follow the configuration on the same reader, because the payload lengths start at the
  // bit where that ends and their form depends on the frame length type just read.
  ASSERT_TRUE(lengths.Parse(bits, config));
  // 20 is the payload length of the built frame when the test sets none.
  EXPECT_EQ(lengths.slotLengthBytes[0], 20);
}

TEST(LatmConfig, FixedLengthStreamReadsNoPayloadLength) {
  LatmFields f;
  f.frameLengthType = 1;
  f.payloadLength = 0;
  const auto frame = vqtest::MakeLatmFrame(f);
  SPL::BitstreamReader bits(frame.data(), uint32_t(frame.size()));
  // 24 bits of sync layer and the useSameStreamMux bit.
  bits.Skip(25);
  SPL_AAC::AACLATMStreamMuxConfig config;
  ASSERT_TRUE(config.Parse(bits));
  EXPECT_EQ(config.frameLengthType[0], 1);
  EXPECT_EQ(config.StreamCount(), 1u);
  const uint32_t before = bits.GetConsumedBytes();
  SPL_AAC::AACPayloadLengthInfo lengths;
  ASSERT_TRUE(lengths.Parse(bits, config));
  // For a fixed-length stream the parse succeeds without moving the reader on, and the slot length
  // stays 0.
  EXPECT_EQ(bits.GetConsumedBytes(), before);
  EXPECT_EQ(lengths.slotLengthBytes[0], 0);
}

TEST(LatmConfig, IndexTwelveIsValidInAnAudioSpecificConfig) {
  vqtest::BitWriter b;
  // Object type 2, frequency index 12, one channel and the three zero bits of the
  // GASpecificConfig: 5 + 4 + 4 + 3 = 16 bits, exactly two bytes.
  b.Put(2, 5).Put(12, 4).Put(1, 4).Put(0, 3);
  SPL_AAC::AACAudioSpecificConfig asc;
  ASSERT_TRUE(asc.ParseBuffer(b.Data().data(), uint32_t(b.Data().size())));
  EXPECT_EQ(asc.samplingFrequency, 7350u);
  EXPECT_EQ(asc.OutputChannels(), 1);
  // Cut before the GASpecificConfig ends: not valid.
  SPL_AAC::AACAudioSpecificConfig cut;
  // The first byte holds the object type and only three of the four index bits.
  EXPECT_FALSE(cut.ParseBuffer(b.Data().data(), 1));
  EXPECT_FALSE(cut.IsValid());
}

TEST(LatmConfig, SeveralProgramsAndLayersGetStreamIndices) {
  // Two programs: the first with two layers (the second reusing the config), the second with one layer.
  vqtest::BitWriter b;
  // Program and layer counts are written as one less than their value, so 1 means two programs
  // here and two layers in the next line.
  b.Put(0, 1).Put(1, 1).Put(0, 6).Put(1, 4);  // version 0, same time framing, 1 subframe, 2 programs
  b.Put(1, 3);                                // program 0: two layers
  // The very first layer has no useSameConfig bit, since there is nothing before it to reuse;
  // later layers start with one.
  b.Put(2, 5).Put(4, 4).Put(2, 4).Put(0, 3);  // layer 0: AudioSpecificConfig
  b.Put(0, 3).Put(0xFF, 8);                   // frameLengthType 0, latmBufferFullness
  b.Put(1, 1).Put(1, 3).Put(10, 9);           // layer 1: useSameConfig, fixed length
  b.Put(0, 3);                                // program 1: one layer
  // The leading 0 is useSameConfig. Then come object type 2, index 3 for 48000 Hz and one channel,
  // followed by frame length type 6 and the single bit that this type adds.
  b.Put(0, 1).Put(2, 5).Put(3, 4).Put(1, 4).Put(0, 3).Put(6, 3).Put(0, 1);  // own config, HVXC type
  b.Put(0, 1).Put(0, 1);                                                    // no other data, no CRC
  SPL_AAC::AACLATMStreamMuxConfig config;
  ASSERT_TRUE(config.ParseBuffer(b.Data().data(), uint32_t(b.Data().size())));
  EXPECT_EQ(config.StreamCount(), 3u);
  // Streams are numbered across programs in the order read: program 0 takes 0 and 1, program 1
  // takes 2. The reverse tables lead from that number back to program and layer.
  EXPECT_EQ(config.streamId[0][1], 1);
  EXPECT_EQ(config.streamId[1][0], 2);
  EXPECT_EQ(config.programOfStream[2], 1);
  EXPECT_EQ(config.layerOfStream[1], 1);
  EXPECT_TRUE(config.streamConfig[0].IsValid());
  // A layer that reuses the previous configuration leaves its own entry unparsed, so code that
  // looks up a configuration by stream index must be ready for an invalid one.
  EXPECT_FALSE(config.streamConfig[1].IsValid());
  EXPECT_EQ(config.streamConfig[2].samplingFrequency, 48000u);
  EXPECT_EQ(config.frameLengthType[1], 1);
  EXPECT_EQ(config.frameLengthType[2], 6);
}

}  // namespace
