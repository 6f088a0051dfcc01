// MPEG-4 programs in a transport stream (ISO/IEC 13818-1, 2.11): the initial object descriptor in the PMT
// names the object-descriptor stream, whose sections on their own PID deliver the ES_Descriptors that the SL
// streams are then built from.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "stream_parsing/h264/h264_stream.h"
#include "stream_parsing/ps/ps_pes_stream_sl.h"
#include "stream_parsing/ts/ts_section_14496.h"
#include "stream_parsing/ts/ts_stream_pid_sl.h"
#include "support/media.h"
#include "support/ts_builder.h"
#include "support/ts_harness.h"

namespace {

using vqtest::Bytes;

Bytes Descriptor(uint8_t tag, const Bytes& body) {
  Bytes d;
  d.push_back(tag);
  d.push_back(static_cast<uint8_t>(body.size()));
  for (uint8_t b : body) d.push_back(b);
  return d;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// An ES_Descriptor with a DecoderConfig of the given stream type and decoder (DecoderSpecificInfo body
// `info`) and an SLConfig of predefined 2, or the custom one given.
Bytes EsDescriptor(uint16_t esId, uint8_t streamType, uint8_t objectType, const Bytes& info,
                   const Bytes& slConfig = {0x02}) {
  Bytes config{objectType, static_cast<uint8_t>((streamType << 2) | 1), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (!info.empty()) config = Cat({config, Descriptor(0x05, info)});
  return Descriptor(0x03, Cat({{static_cast<uint8_t>(esId >> 8), static_cast<uint8_t>(esId), 0x00},
                               Descriptor(0x04, config),
                               Descriptor(0x06, slConfig)}));
}

Bytes IodDescriptor(const Bytes& esDescriptors) {
  const Bytes iod = Descriptor(0x02, Cat({{0x00, 0x4F, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF}, esDescriptors}));
  return Descriptor(0x1D, Cat({{0x01, 0x01}, iod}));
}

// An object-descriptor section: an empty SL header (predefined 2) and an ObjectDescriptorUpdate.
Bytes ObjectDescriptorSection(const Bytes& objectDescriptors, uint8_t version = 0) {
  return vqtest::Section(0x05, 0, version, Descriptor(0x01, objectDescriptors));
}

Bytes ObjectDescriptor(uint16_t id, const Bytes& esDescriptors) {
  return Descriptor(
      0x01, Cat({{static_cast<uint8_t>(id >> 2), static_cast<uint8_t>((id << 6) | 0x1F)}, esDescriptors}));
}

const Bytes kAvcRecord{0x01, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0x00, 0x04, 0x67,
                       0x42, 0xC0, 0x1E, 0x01, 0x00, 0x02, 0x68, 0xCE};

// Takes an SL PID only when its ES_Descriptor is known, as the SL PID streams require.
struct SLTransportStream : vqtest::RecordingTransportStream {
  SPL_TS::TSStreamPIDBase* CreateStreamPID(uint16_t pid, uint16_t program, uint8_t type,
                                           uint32_t over) override {
    ++attempts;
    if (type == 0x12 || type == 0x13) {
      const auto* entry = FindPMTEntry(pid);
      uint16_t esId = 0;
      if (!entry || !entry->GetSLDescriptorESID(&esId) || !GetObjectDescriptors().FindESDescriptor(esId)) {
        return nullptr;
      }
    }
    return vqtest::RecordingTransportStream::CreateStreamPID(pid, program, type, over);
  }
  int attempts = 0;
};

TEST(SLSections, ObjectDescriptorsArriveAndMakeTheSLStream) {
  const Bytes iod = IodDescriptor(Cat({EsDescriptor(1, 1, 0x01, {}), EsDescriptor(2, 3, 0x01, {})}));
  vqtest::TsBuilder ts;
  ts.Sections(0, vqtest::PatSection(1, {{1, 0x1000}}));
  const Bytes pmt = vqtest::PmtSection(
      1, 0x102, iod, {{0x13, 0x101, {0x1E, 0x02, 0x00, 0x01}}, {0x12, 0x102, {0x1E, 0x02, 0x00, 0x03}}});
  ts.Sections(0x1000, pmt);
  const Bytes junk(100, 0x33);
  ts.Packet(0x102, true, junk.data(), junk.size());  // before its ES_Descriptor: no stream yet
  const Bytes video =
      EsDescriptor(3, 4, 0x21, kAvcRecord, {0x00, 0xC4, 0, 0, 0x03, 0xE8, 0, 0, 0, 0, 0x21, 0, 0, 0, 0, 0});
  ts.Sections(0x101, ObjectDescriptorSection(ObjectDescriptor(10, video)));
  ts.Sections(0x1000, pmt);
  ts.Sections(0x101, ObjectDescriptorSection(ObjectDescriptor(10, video)));  // a repetition changes nothing
  ts.Pes(0x102, vqtest::PesPacket(0xFA, 900, Bytes(50, 0x44)));
  ts.Null();

  SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer,
                       SLTransportStream>
      processor;
  processor.GetParser().SetPacketSize(188);
  processor.GetConsumer().SetPacketSize(188);
  vqtest::FeedInChunks(processor, ts.bytes(), {1u << 30});
  auto& stream = processor.GetStream();

  EXPECT_EQ(stream.GetPsiPid(0x101).kind, SPL_TS::TSTableSupervisor::PsiKind::kObjectDescriptors);
  ASSERT_EQ(stream.GetIOD().esDescriptors.size(), 2u);
  const auto* es = stream.GetObjectDescriptors().FindESDescriptor(3);
  ASSERT_NE(es, nullptr);
  EXPECT_EQ(es->decoderConfig.streamType, 4);
  const auto& avc = es->decoderConfig.decoderSpecificInfo.avc;
  ASSERT_TRUE(avc.present);
  EXPECT_EQ(avc.sps[0].length, 4u);
  EXPECT_EQ(avc.pps[0].length, 2u);
  EXPECT_EQ(es->slConfig.useAccessUnitStartFlag, 1);
  EXPECT_EQ(es->slConfig.timeStampLength, 33);
  EXPECT_EQ(stream.GetObjectDescriptors().GetObjectDescriptors().size(), 1u);
  EXPECT_EQ(stream.GetObjectDescriptors().GetObjectDescriptors()[0]->esDescriptors.size(), 1u);

  // Both SL entries are tried at the first PMT; the packet before the object descriptor is not tried again
  // (nothing changed); the next PMT tries both once more and makes the video stream.
  ASSERT_NE(stream.Find(0x102), nullptr);
  EXPECT_EQ(stream.Find(0x102)->packets.size(), 1u);
  EXPECT_EQ(stream.Find(0x101), nullptr);  // the object-descriptor PID carries sections, not PES
  EXPECT_EQ(stream.attempts, 4);
}

TEST(SLSections, KeepingAndMergingObjectDescriptors) {
  SPL_TS::TSSection14496 store;
  SPL_MPEG4::MPEG4DescriptorSLConfig sl;
  sl.predefined = 2;
  sl.useTimeStampsFlag = 1;
  const auto feed = [&](const Bytes& section) {
    return store.ParseObjectDescriptors(section.data(), static_cast<uint32_t>(section.size()), sl);
  };
  const Bytes a = EsDescriptor(1, 5, 0x40, {0x12, 0x10});
  const Bytes b = EsDescriptor(2, 4, 0x21, kAvcRecord);
  ASSERT_TRUE(feed(ObjectDescriptorSection(ObjectDescriptor(1, a))));
  ASSERT_TRUE(feed(ObjectDescriptorSection(ObjectDescriptor(1, a), 1)));  // the same again
  ASSERT_EQ(store.GetObjectDescriptors().size(), 1u);
  EXPECT_EQ(store.GetObjectDescriptors()[0]->esDescriptors.size(), 1u);
  ASSERT_TRUE(
      feed(ObjectDescriptorSection(Cat({ObjectDescriptor(1, Cat({a, b})), ObjectDescriptor(257, b)}))));
  ASSERT_EQ(store.GetObjectDescriptors().size(), 2u);
  EXPECT_EQ(store.GetObjectDescriptors()[0]->esDescriptors.size(), 2u);
  EXPECT_EQ(store.GetObjectDescriptors()[1]->ObjectDescriptorID, 257);
  EXPECT_EQ(store.FindESDescriptor(1)->decoderConfig.decoderSpecificInfo.audio.samplingFrequency, 44100u);

  // Another table_id, a command that is not an update, and sections cut anywhere change nothing.
  const uint32_t generation = store.GetGeneration();
  EXPECT_FALSE(feed(vqtest::Section(0x02, 0, 0, Descriptor(0x01, ObjectDescriptor(9, a)))));
  EXPECT_TRUE(feed(vqtest::Section(0x05, 0, 2, Descriptor(0x02, ObjectDescriptor(9, a)))));
  const Bytes whole = ObjectDescriptorSection(ObjectDescriptor(9, a), 3);
  for (uint32_t cut = 0; cut < whole.size(); ++cut) {
    Bytes part(whole.begin(), whole.begin() + cut);
    store.ParseObjectDescriptors(part.data(), cut, sl);
  }
  EXPECT_EQ(store.GetGeneration(), generation);
  EXPECT_EQ(store.FindESDescriptor(9), nullptr);
}

}  // namespace

namespace {

// Annex B NAL units of a raw H.264 file, without their start codes.
std::vector<Bytes> NalUnits(const Bytes& file) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 <= file.size(); ++i) {
    if (file[i] == 0 && file[i + 1] == 0 && file[i + 2] == 1) starts.push_back(i + 3);
  }
  std::vector<Bytes> units;
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : file.size();
    while (end > starts[k] && file[end - 1] == 0) --end;
    units.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(starts[k]),
                       file.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return units;
}

// Counts the slices the SL stream's H.264 parser reports.
struct SliceCounter : SPL::BaseNotify {
  void OnNotify(SPL::StreamStateHelper* source) override {
    if (source->GetStateCode() == 3) ++slices;
  }
  int slices = 0;
};

TEST(SLSections, VisualSLStreamCarriesH264FromItsDecoderConfiguration) {
  const auto nals = NalUnits(vqtest::ReadFile(vqtest::Media("ts_sl_source.264")));
  ASSERT_GT(nals.size(), 4u);
  Bytes sps, pps;
  std::vector<Bytes> slices;
  for (const auto& n : nals) {
    const int type = n[0] & 0x1F;
    if (type == 7) sps = n;
    if (type == 8) pps = n;
    if (type == 1 || type == 5) slices.push_back(n);
  }
  ASSERT_FALSE(sps.empty());
  ASSERT_FALSE(pps.empty());
  ASSERT_GE(slices.size(), 5u);
  // AVCDecoderConfigurationRecord (ISO/IEC 14496-15, 5.2.4.1) with the one SPS and PPS.
  Bytes record{0x01, sps[1], sps[2], sps[3], 0xFF, 0xE1, 0x00, static_cast<uint8_t>(sps.size())};
  record.insert(record.end(), sps.begin(), sps.end());
  record.insert(record.end(), {0x01, 0x00, static_cast<uint8_t>(pps.size())});
  record.insert(record.end(), pps.begin(), pps.end());
  // SLConfig: access-unit start and end, random access points, 33-bit time stamps at 90 kHz.
  const Bytes sl{0x00, 0xE4, 0x00, 0x01, 0x5F, 0x90, 0, 0, 0, 0, 33, 0, 0, 0, 0, 0};
  const Bytes iod = IodDescriptor(EsDescriptor(1, 1, 0x01, {}));
  vqtest::TsBuilder ts;
  ts.Sections(0, vqtest::PatSection(1, {{1, 0x1000}}));
  ts.Sections(0x1000, vqtest::PmtSection(1, 0x102, iod,
                                         {{0x13, 0x101, {0x1E, 0x02, 0x00, 0x01}},
                                          {0x12, 0x102, {0x1E, 0x02, 0x00, 0x03}}}));
  ts.Sections(0x101, ObjectDescriptorSection(ObjectDescriptor(10, EsDescriptor(3, 4, 0x21, record, sl))));
  ts.Sections(0x1000, vqtest::PmtSection(1, 0x102, iod,
                                         {{0x13, 0x101, {0x1E, 0x02, 0x00, 0x01}},
                                          {0x12, 0x102, {0x1E, 0x02, 0x00, 0x03}}}));
  ts.Null();
  ts.Null();

  SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer,
                       SPL_TS::TSTransportStream>
      processor;
  processor.GetParser().SetPacketSize(188);
  processor.GetConsumer().SetPacketSize(188);
  vqtest::FeedInChunks(processor, ts.bytes(), {1u << 30});
  auto& stream = processor.GetStream();
  auto* pid = dynamic_cast<SPL_TS::TSStreamPIDSL*>(stream.FindPIDStream(0x102));
  ASSERT_NE(pid, nullptr);
  EXPECT_EQ(pid->GetStreamType(), 0x1B);
  EXPECT_TRUE(pid->IsDetectionComplete(false));
  stream.FinishDetection();
  const auto& streams = pid->GetProgramStream().GetStreams();
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams.begin()->first.stream_id, 0xE0);
  auto* carrier = dynamic_cast<SPL_PS::PSPESStreamSL*>(streams.begin()->second);
  ASSERT_NE(carrier, nullptr);
  EXPECT_EQ(carrier->GetSLConfig().timeStampLength, 33);
  SliceCounter counter;
  auto* h264 = dynamic_cast<SPL_H264::H264Stream*>(carrier->GetInnerStream());
  ASSERT_NE(h264, nullptr);
  h264->AddListener(&counter);

  // One SL packet per access unit, each slice behind its 4-byte length, in one PES packet each.
  vqtest::TsBuilder pes;
  int64_t cts = 0;
  for (size_t i = 0; i < slices.size(); ++i) {
    cts = 1000 + 3600 * static_cast<int64_t>(i);
    Bytes packet;
    // accessUnitStartFlag, accessUnitEndFlag, randomAccessPointFlag, decodingTimeStampFlag 0,
    // compositionTimeStampFlag 1, then the 33-bit stamp: 38 bits, padded to 5 bytes.
    const uint64_t header = (uint64_t{0x1D} << 33 | static_cast<uint64_t>(cts)) << 2;
    for (int b = 4; b >= 0; --b) packet.push_back(static_cast<uint8_t>(header >> (8 * b)));
    const uint32_t n = static_cast<uint32_t>(slices[i].size());
    packet.insert(packet.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                                 static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    packet.insert(packet.end(), slices[i].begin(), slices[i].end());
    pes.Pes(0x102, vqtest::PesPacket(0xFA, std::nullopt, packet));
  }
  pes.Null();
  pes.Null();
  processor.Reset();  // as after a seek: the counters are forgotten, the streams kept
  vqtest::FeedInChunks(processor, pes.bytes(), {1000});
  EXPECT_EQ(counter.slices, static_cast<int>(slices.size()));
  EXPECT_EQ(carrier->GetTime(), cts * 1000 / 9);
}

}  // namespace

namespace {

TEST(SLSections, AudioSLStreamIsBuiltAsAAC) {
  const Bytes iod = IodDescriptor(EsDescriptor(1, 1, 0x01, {}));
  const std::vector<vqtest::PmtEntry> entries{{0x13, 0x101, {0x1E, 0x02, 0x00, 0x01}},
                                              {0x12, 0x103, {0x1E, 0x02, 0x00, 0x04}}};
  vqtest::TsBuilder ts;
  ts.Sections(0, vqtest::PatSection(1, {{1, 0x1000}}));
  ts.Sections(0x1000, vqtest::PmtSection(1, 0x101, iod, entries));
  ts.Sections(0x101, ObjectDescriptorSection(ObjectDescriptor(10, EsDescriptor(4, 5, 0x40, {0x11, 0x90}))));
  ts.Sections(0x1000, vqtest::PmtSection(1, 0x101, iod, entries));
  ts.Null();
  ts.Null();
  SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer,
                       SPL_TS::TSTransportStream>
      processor;
  processor.GetParser().SetPacketSize(188);
  processor.GetConsumer().SetPacketSize(188);
  vqtest::FeedInChunks(processor, ts.bytes(), {1u << 30});
  auto* pid = dynamic_cast<SPL_TS::TSStreamPIDSL*>(processor.GetStream().FindPIDStream(0x103));
  ASSERT_NE(pid, nullptr);
  EXPECT_EQ(pid->GetStreamType(), 0x0F);
  EXPECT_EQ(pid->GetESDescriptor().decoderConfig.decoderSpecificInfo.audio.samplingFrequency, 48000u);
  processor.GetStream().FinishDetection();
  const auto& streams = pid->GetProgramStream().GetStreams();
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams.begin()->first.stream_id, 0xC0);
  EXPECT_NE(dynamic_cast<SPL_PS::PSPESStreamSL*>(streams.begin()->second), nullptr);
  // The object-descriptor PID has no ES_Descriptor of its own and so no stream.
  EXPECT_EQ(processor.GetStream().FindPIDStream(0x101), nullptr);
}

}  // namespace
