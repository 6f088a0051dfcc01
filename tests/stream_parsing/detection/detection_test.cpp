// Stream-type detection and detector streams over toy descriptors put in the slots of the probe table:
// which probes run under which hint and in which order, what is notified, what is kept, and the
// detection protocol of a system stream from the first packet to the typed streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream_parsing/detection/detect_streams.h"
#include "support/stream_parsing_core_toys.h"

namespace SPL {
namespace {

using namespace vqtest::toy;

// std::search returns the end of the range when nothing matches, so a marker cut off by the end of
// the data does not count as found.
bool Contains(const uint8_t* p, uint32_t n, const std::string& marker) {
  return std::search(p, p + n, marker.begin(), marker.end()) != p + n;
}

// A probe that recognises its marker anywhere in the data and resumes four bytes before the end.
template <int Id>
struct Marked : BaseStreamDetector {
  // Static members exist once per Id, so every detector object of one format shares its marker and
  // probe count. Tests can set and read them without reaching the probe inside a detector, but
  // SetUp has to reset them.
  static inline std::string marker;
  static inline int probes = 0;
  static inline bool lastStrict = false;
  const uint8_t* resumePosition = nullptr;
  bool Detect(const uint8_t* p, uint32_t n) {
    ++probes;
    // With 100 bytes the probe resumes at offset 96, which leaves 4 bytes to keep. With 4 bytes or
    // fewer it resumes at the start, so nothing is given up.
    resumePosition = n > 4 ? p + n - 4 : p;
    const bool found = Contains(p, n, marker);
    if (found) SetDetected(true);
    return found;
  }
};
using Video = Marked<1>;
using H264 = Marked<2>;
using Mpeg4 = Marked<3>;
using Audio = Marked<4>;
using AC3 = Marked<5>;

// One format with two entry points: Detect looks for ADTS anywhere in the data, DetectLATM only at
// its very beginning.
struct Aac : BaseStreamDetector {
  static inline int probes = 0;
  bool Detect(const uint8_t* p, uint32_t n, bool strict) {
    ++probes;
    // An expectation inside the probe checks every call, so a caller that passes a non-strict
    // request fails whichever test is running.
    EXPECT_TRUE(strict);
    return Contains(p, n, "ADTS");
  }
  bool DetectLATM(const uint8_t* p, uint32_t n) { return n >= 4 && std::string(p, p + 4) == "LATM"; }
};
struct Aes3 : BaseStreamDetector {
  uint32_t matches = 0;
  // Counts matching packets in a row: a packet that is empty or starts with another byte sets the
  // count back to 0. 0x30 is the character '0', which lets the tests write such packets as text.
  void CheckPacket(const uint8_t* p, uint32_t n, bool) { matches = n >= 1 && p[0] == 0x30 ? matches + 1 : 0; }
  // More than 3 means that the fourth consecutive match confirms.
  bool IsConfirmed() const { return matches > 3; }
};
struct Lpcm : BaseStreamDetector {};
struct Subpicture : BaseStreamDetector {};

// LPCM has no Detect of its own; this check is handed over at its registration. It sees the data
// behind the substream id, so a packet "\xA0\x01" passes and "\xA0\x02" does not.
bool LpcmHeader(BaseStreamDetector&, const uint8_t* p, uint32_t n) { return n >= 1 && p[0] == 0x01; }

const FormatOps kToyFormats[] = {
    RegisterFormat<Video>(FormatSlot::kMpegVideo),
    RegisterFormat<H264>(FormatSlot::kH264),
    RegisterFormat<Mpeg4>(FormatSlot::kMPEG4),
    RegisterFormat<Audio>(FormatSlot::kMpegAudio),
    RegisterFormat<Aac>(FormatSlot::kAAC),
    RegisterFormat<AC3>(FormatSlot::kAC3),
    RegisterFormat<Aes3>(FormatSlot::kAES3),
    RegisterFormat<Lpcm>(FormatSlot::kLPCM, &LpcmHeader),
    RegisterFormat<Subpicture>(FormatSlot::kSubpicture),
};

// Records the notifications by name, with the address of the descriptor they carry.
struct Recorder : DetectStreams {
  using DetectStreams::DetectStreams;
  // A notification that carries a key gets the substream id appended in decimal, for example
  // "subac3/128" for 0x80. Both vectors grow together, so descriptors[i] belongs to log[i].
  void Log(const std::string& what, const void* d, const StreamKey* key = nullptr) {
    log.push_back(what + (key ? "/" + std::to_string(key->sub_stream_id) : ""));
    descriptors.push_back(d);
  }
  void OnVideo(const SPL_VES::VESStreamDetector* d) override { Log("video", d); }
  void OnAudio(const SPL_AES::AESStreamDescriptor* d) override { Log("audio", d); }
  void OnAAC(const SPL_AAC::AACStreamDescriptor* d) override { Log("aac", d); }
  void OnAES3(const SPL_AES3::AES3StreamDescriptor* d) override { Log("aes3", d); }
  void OnSubstreamAC3(const SPL_AC3::AC3StreamDescriptor* d, const StreamKey& k) override {
    Log("subac3", d, &k);
  }
  void OnAC3(const SPL_AC3::AC3StreamDescriptor* d) override { Log("ac3", d); }
  void OnSubstreamLPCM(const SPL_LPCM::LPCMStreamDescriptor* d, const StreamKey& k) override {
    Log("lpcm", d, &k);
  }
  void OnH264(const SPL_H264::H264StreamDescriptor* d) override { Log("h264", d); }
  void OnMPEG4(const SPL_MPEG4::MPEG4StreamDescriptor* d) override { Log("mpeg4", d); }
  void OnVC1(const SPL_VC1::VC1StreamDescriptor* d) override { Log("vc1", d); }
  void OnSubpicture(const SPL_SUBP::SUBPStreamDescriptor* d, const StreamKey& k) override {
    Log("subp", d, &k);
  }
  // Notifications without a descriptor log a null one, which keeps the two vectors in step.
  void OnType16() override { Log("16", nullptr); }
  void OnRaw() override { Log("raw", nullptr); }
  std::vector<std::string> log;
  std::vector<const void*> descriptors;
};

class Detection : public ::testing::Test {
 protected:
  // Markers and counters outlive a single test because they are static. Without this reset the
  // exact probe counts expected below would depend on which tests ran before.
  void SetUp() override {
    Video::marker = "VIDEO";
    H264::marker = "AVC!";
    Mpeg4::marker = "MP4V";
    Audio::marker = "MPA!";
    AC3::marker = "AC3!";
    Video::probes = H264::probes = Mpeg4::probes = Audio::probes = AC3::probes = Aac::probes = 0;
  }
  static std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
  // Passes data and size rather than a C string, so chunks with embedded zero bytes arrive whole.
  static void Add(DetectStreams& d, const std::string& s, bool packetStart = true) {
    d.AddData(reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size()), packetStart);
  }
  // Being a member, the table is in place before SetUp and the test body run and is withdrawn when
  // the fixture is destroyed.
  ScopedFormatTableForTesting table_{kToyFormats, static_cast<uint32_t>(std::size(kToyFormats))};
};

StreamKey Key(uint8_t id) { return StreamKey(0, id, 0, 0, 0); }

TEST_F(Detection, VideoHintRunsAllThreeVideoProbesAndTheLastSuccessDecides) {
  Recorder d(Key(0xE0), E_ESType::kMpegVideo);
  // Both markers are present, so the order of the log tells the order of the probes: H.264 reports
  // first, then MPEG video, whose type stands in the end.
  Add(d, "....AVC!....VIDEO....");
  EXPECT_EQ(Video::probes, 0);  // probing waits for a full buffer or the owner
  EXPECT_TRUE(d.Detect(false));
  EXPECT_EQ(d.log, (std::vector<std::string>{"h264", "video"}));
  // The notification carries the detector's own descriptor for that slot, not a copy.
  EXPECT_EQ(d.descriptors[1], d.GetFormatDescriptor(FormatSlot::kMpegVideo));
  EXPECT_EQ(d.GetDetectedType(), E_ESType::kMpegVideo);
  EXPECT_EQ(Mpeg4::probes, 1);
  EXPECT_TRUE(d.Detect(true));  // detected once; no probe runs again
  EXPECT_EQ(Video::probes, 1);
  EXPECT_FALSE(d.CanDetect());
}

TEST_F(Detection, VideoHintTrimsToTheEarliestResumePositionButHintZeroKeepsAll) {
  Recorder hinted(Key(0xE0), E_ESType::kMpegVideo);
  Add(hinted, std::string(100, 'x'));
  // All three probes fail and each resumes at offset 96 of 100, so only the last 4 bytes stay
  // buffered. Under hint kNone, below, the same failure drops nothing.
  EXPECT_FALSE(hinted.Detect(false));
  EXPECT_EQ(hinted.GetBuffer().GetDataSize(), 4u);  // what the probes still need
  Recorder plain(Key(0xE0), E_ESType::kNone);
  Add(plain, std::string(100, 'x'));
  EXPECT_FALSE(plain.Detect(false));
  EXPECT_EQ(plain.GetBuffer().GetDataSize(), 100u);
  EXPECT_EQ(plain.GetBuffer().GetCapacity(), DetectStreams::kBufferSize);
}

TEST_F(Detection, AFullBufferRunsAPassItself) {
  Recorder d(Key(0xE0), E_ESType::kNone);
  const std::string chunk(4000, 'x');
  // 32 chunks of 4000 bytes make 128000, which still fits, so no pass runs. The mixed packet-start
  // flags make no difference to that.
  for (int i = 0; i < 32; ++i) Add(d, chunk, i % 3 == 0);
  EXPECT_EQ(Video::probes, 0);
  Add(d, "VIDEO" + chunk);  // does not fit: a pass over what is held (no marker), then the buffer is cleared
  EXPECT_EQ(Video::probes, 1);
  EXPECT_EQ(d.GetDetectedType(), E_ESType::kNone);
  // The chunk that did not fit was stored after the clearing, so its marker is found now. Had it
  // been dropped along with the old bytes, this pass would fail.
  EXPECT_TRUE(d.Detect(false));
  EXPECT_EQ(d.log.back(), "video");
}

TEST_F(Detection, AudioHintStopsAtTheFirstSuccess) {
  Recorder both(Key(0xC0), E_ESType::kMpegAudio);
  Add(both, "MPA!..ADTS");
  EXPECT_TRUE(both.Detect(false));
  EXPECT_EQ(both.log, (std::vector<std::string>{"audio"}));
  // The ADTS marker is in the data too, but the success of the MPEG audio probe ends the pass
  // before AAC gets its turn.
  EXPECT_EQ(Aac::probes, 0);
  EXPECT_EQ(both.GetBuffer().GetCapacity(), DetectStreams::kAudioBufferSize);

  Recorder adts(Key(0xC0), E_ESType::kMpegAudio);
  Add(adts, "....ADTS");
  EXPECT_TRUE(adts.Detect(false));
  EXPECT_EQ(adts.log, (std::vector<std::string>{"aac"}));
  // The detected type replaces the hint: kMpegAudio went in and kAacAdts comes out.
  EXPECT_EQ(adts.GetDetectedType(), E_ESType::kAacAdts);
}

TEST_F(Detection, PrivateStream1WithoutHintIsProbedWholeForAC3) {
  Recorder d(Key(0xBD), E_ESType::kNone);
  // The literal is split because a hex escape takes all hex digits that follow: "\x01AC3" would
  // swallow A, C and 3. The explicit length 8 is needed because the third byte is zero. The first
  // byte, 0x80, would be an AC-3 substream id under the private-stream-1 hint; here it is plain
  // data, so "ac3" is logged and no substream appears.
  Add(d, std::string("\x80\x01\x00\x01"
                     "AC3!",
                     8));
  EXPECT_TRUE(d.Detect(false));
  EXPECT_EQ(d.log, (std::vector<std::string>{"ac3"}));
  EXPECT_TRUE(d.GetSubstreams().empty());
}

TEST_F(Detection, StreamsNoProbeAppliesToNeitherCopyNorDetect) {
  // For these ids AddData allocates nothing: the capacity stays 0 even though the data holds
  // markers that registered probes would find.
  for (uint8_t id : {0xBC, 0xF0}) {
    Recorder d(Key(id), E_ESType::kNone);
    EXPECT_FALSE(d.CanDetect());
    Add(d, "VIDEO MPA! AC3!");
    EXPECT_FALSE(d.Detect(true));
    EXPECT_EQ(d.GetBuffer().GetCapacity(), 0u);
    EXPECT_TRUE(d.log.empty());
  }
  // A format group none of whose formats is registered is no better.
  const FormatOps onlyAudio[] = {RegisterFormat<Audio>(FormatSlot::kMpegAudio)};
  ScopedFormatTableForTesting table(onlyAudio, 1);
  // Built while the inner table is in force, the detector finds no video format for 0xE0, an id
  // that the fixture's table does serve.
  Recorder video(Key(0xE0), E_ESType::kNone);
  EXPECT_FALSE(video.CanDetect());
  Add(video, "VIDEO");
  EXPECT_EQ(video.GetBuffer().GetCapacity(), 0u);
}

TEST_F(Detection, FirstChunkHints) {
  Recorder subp(Key(0xBD), E_ESType::kPrivateData);
  // An empty chunk does not count as the first one, even at a packet start. The next chunk with
  // data triggers the notification, even as a continuation, and later ones stay silent.
  Add(subp, "", true);
  EXPECT_TRUE(subp.log.empty());
  Add(subp, "x", false);
  EXPECT_EQ(subp.log, (std::vector<std::string>{"subp/0"}));
  EXPECT_EQ(subp.GetDetectedType(), E_ESType::kPrivateData);
  Add(subp, "y", true);
  EXPECT_EQ(subp.log.size(), 1u);

  Recorder t16(Key(0xBD), E_ESType::kUninspected);
  Add(t16, "z", false);
  EXPECT_EQ(t16.log, (std::vector<std::string>{"16"}));

  Recorder raw(Key(0xBF), E_ESType::kPrivateStream2);
  // Without any data the hint alone is not enough; one byte is.
  EXPECT_FALSE(raw.Detect(false));
  Add(raw, "q");
  EXPECT_TRUE(raw.Detect(false));
  EXPECT_EQ(raw.log, (std::vector<std::string>{"raw"}));
  Recorder padding(Key(0xBE), E_ESType::kPadding);
  Add(padding, "q");
  EXPECT_TRUE(padding.Detect(false));
  // Padding counts as detected but tells nobody, unlike raw data above.
  EXPECT_TRUE(padding.log.empty());
}

TEST_F(Detection, PacketStartChecks) {
  Recorder latm(Key(0xC0), E_ESType::kAacLatm);
  Add(latm, "LATM", false);  // continuation chunks are never probed
  EXPECT_TRUE(latm.log.empty());
  Add(latm, "xLATM", true);  // each packet start on its own, not the buffered bytes
  EXPECT_TRUE(latm.log.empty());
  Add(latm, "LATM", true);
  EXPECT_EQ(latm.log, (std::vector<std::string>{"aac"}));
  EXPECT_EQ(latm.GetDetectedType(), E_ESType::kAacLatm);

  Recorder aes3(Key(0xBD), E_ESType::kAes3);
  // Three matching packet starts are one short of confirmation.
  for (int i = 0; i < 3; ++i) Add(aes3, "0...", true);
  EXPECT_TRUE(aes3.log.empty());
  // A continuation chunk neither adds to the run nor breaks it, although it begins with the same
  // byte. The packet start after it is the fourth match.
  Add(aes3, "0...", false);
  Add(aes3, "0...", true);
  EXPECT_EQ(aes3.log, (std::vector<std::string>{"aes3"}));
}

TEST_F(Detection, SubstreamsOfPrivateStream1) {
  Recorder d(Key(0xBD), E_ESType::kPrivateStream1);
  EXPECT_FALSE(d.Detect(false));  // no substream seen yet
  Add(d, "\x20subpicture", true);
  EXPECT_EQ(d.log, (std::vector<std::string>{"subp/32"}));  // at its first packet start, without a scan
  // The first byte of a packet start selects the substream, here 0x80. The length is given because
  // the third byte is zero.
  Add(d, std::string("\x80\x01\x00\x04", 4) + "....", true);
  // A continuation has no substream id, so its bytes go to the substream of the packet before it.
  // The marker is therefore credited to 0x80.
  Add(d, "AC3!", false);
  Add(d, std::string("\xA0\x02", 2), true);    // not an LPCM header
  Add(d, std::string("\x40", 1) + "x", true);  // no substream kind
  // 0x20, 0x80 and 0xA0 have entries; 0x40 made none.
  EXPECT_EQ(d.GetSubstreams().size(), 3u);
  // The result is true only when every known substream is recognised, yet the AC-3 success is
  // notified at once rather than held back for LPCM.
  EXPECT_FALSE(d.Detect(false));  // AC-3 is probed now; LPCM still unrecognised
  EXPECT_EQ(d.log, (std::vector<std::string>{"subp/32", "subac3/128"}));
  Add(d, std::string("\xA0\x01", 2), true);
  EXPECT_TRUE(d.Detect(false));
  EXPECT_EQ(d.log.back(), "lpcm/160");
  EXPECT_EQ(d.GetDetectedType(), E_ESType::kPrivateStream1);
  Add(d, std::string("\xA0\x01", 2), true);  // notified at every packet start
  EXPECT_EQ(d.log.back(), "lpcm/160");
  // The four entries are subp/32, subac3/128 and lpcm/160 twice. Detect has not run since the last
  // packet, so the fourth entry came from AddData itself.
  EXPECT_EQ(d.log.size(), 4u);
  EXPECT_EQ(d.GetBuffer().GetCapacity(), 0u);  // the main buffer is never read under this hint
  Add(d, std::string("\xA1\x01", 2), true);    // a new substream makes detection incomplete again
  EXPECT_TRUE(d.Detect(false));
  EXPECT_EQ(d.GetSubstreams().size(), 4u);
}

// The protocol of a system stream: detectors per key, completion, finishing, and a fresh detector for a
// key whose detector recognised nothing.
TEST_F(Detection, SystemStreamFromFirstPacketToTypedStreams) {
  using Demux = ParserProcessor<ToyPesParser, ToyPesConsumer, ToySystem>;
  Demux demux;
  ToySystem& system = demux.GetStream();
  // Packets of 4 bytes cannot hold the five-letter marker, so it is recognised only if the
  // detector joins the payloads.
  std::vector<uint8_t> input = Packetise(0xE0, Bytes("..VIDEO.."), 4);
  const auto audio = Packetise(0xC0, Bytes("nothing to see"), 5);
  const auto raw = Packetise(0xBF, Bytes("raw"), 10);
  input.insert(input.end(), audio.begin(), audio.end());
  input.insert(input.end(), raw.begin(), raw.end());
  DriveWindowed(demux, input, {7});
  ASSERT_EQ(system.GetDetectors().size(), 3u);
  EXPECT_EQ(system.GetChildren().size(), 3u);
  // The text under 0xC0 matches no probe, which leaves detection incomplete; passing true accepts
  // that state.
  EXPECT_FALSE(system.IsDetectionComplete(false));
  EXPECT_TRUE(system.IsDetectionComplete(true));
  system.FinishDetection();
  EXPECT_TRUE(system.GetDetectors().empty());
  // No format has a typed stream of its own here: only private_stream_2 became a (plain) stream.
  ASSERT_EQ(system.streams.size(), 1u);
  EXPECT_EQ(system.streams.begin()->first.stream_id, 0xBF);
  // The detectors were children as well. One child remaining means that they were removed from the
  // system and only the new stream stayed.
  EXPECT_EQ(system.GetChildren().size(), 1u);
  EXPECT_EQ(BaseRelation::GetPendingRegistrations(), 0u);

  // The key 0xC0 comes back after its first detector was discarded without a result. It gets a new
  // detector, which recognises the marker and completes detection on its own.
  const auto again = Packetise(0xC0, Bytes("MPA!"), 10);
  DriveWindowed(demux, again, {100});
  EXPECT_EQ(system.GetDetectors().size(), 1u);
  EXPECT_TRUE(system.IsDetectionComplete(false));
}

TEST_F(Detection, CreateStreamReportsRecognitionEvenWhenItBuildsNothing) {
  ToySystem system;
  // A detector has to be entered twice: AddChild hands its lifetime to the system, and AddDetector
  // puts it on the list of running detections. The returned pointer is for use only until Release.
  const auto make = [&](uint8_t id, E_ESType hint) {
    auto* d = new ToyDetector(Key(id), &system, hint);
    system.AddChild(d);
    system.AddDetector(d);
    return d;
  };
  ToyDetector* privateData = make(0xBD, E_ESType::kPrivateData);
  privateData->AddData(reinterpret_cast<const uint8_t*>("x"), 1, true);
  ToyDetector* latm = make(0xC0, E_ESType::kAacLatm);
  latm->AddData(reinterpret_cast<const uint8_t*>("LATM"), 4, true);
  ToyDetector* nothing = make(0xE0, E_ESType::kMpegVideo);
  nothing->AddData(reinterpret_cast<const uint8_t*>("....."), 5, true);
  // The result tells whether the format was recognised, not whether a stream came of it: two calls
  // return true while system.streams stays empty.
  EXPECT_TRUE(privateData->CreateStream());
  EXPECT_TRUE(latm->CreateStream());
  EXPECT_FALSE(nothing->CreateStream());
  EXPECT_TRUE(system.streams.empty());
  system.Release();  // the detectors are its children
  EXPECT_TRUE(system.GetChildren().empty());
}

// A typed stream: PES payload to the in-place processor of its format, units whole across packets.
TEST(BaseStreamTemplate, ReassemblesUnitsAcrossPackets) {
  using Typed = BaseStreamTemplate<ParserProcessorInPlace<ToyParser, ToyConsumer, ToyStream>, ToyCarrier>;
  const ToyMedia media = MakeToyMedia(11, 200, false);
  // The sizes go from one byte per packet, which cuts every longer unit apart, up to 2000, where a
  // packet can span several units. The units found must be the same for each size.
  for (uint32_t packetSize : {1u, 30u, 184u, 2000u}) {
    using Demux = ParserProcessor<ToyPesParser, ToyPesConsumer, ToySystem>;
    Demux demux;
    // The stream is created without a parent and must report itself self-owned before it is added
    // to the system.
    auto* typed = new Typed(StreamKey(0, 0xE0, 0, 0, 0), nullptr);
    ASSERT_TRUE(typed->IsSelfOwned());
    demux.GetStream().AddStream(typed);
    const auto* inner = static_cast<ToyStream*>(typed->GetInnerStream());
    // The inner stream sees the key that was given to the outer one.
    EXPECT_EQ(inner->GetKey()->stream_id, 0xE0);
    DriveWindowed(demux, Packetise(0xE0, media.bytes, packetSize), {4096, 188});
    // Units are counted only after draining, so anything still held back at the end of the input
    // is included.
    typed->Drain();
    ASSERT_EQ(inner->seen.size(), media.units.size()) << packetSize;
    for (size_t i = 0; i < inner->seen.size(); ++i) ASSERT_EQ(inner->seen[i].type, media.units[i].type) << i;
    typed->Reset();
    // Reset must leave no bytes behind that could be joined to later data.
    EXPECT_EQ(typed->GetProcessor()->GetBuffer().GetDataSize(), 0u);
  }
}

}  // namespace
}  // namespace SPL
