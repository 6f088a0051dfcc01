// An input as the connect-time analysis meets it: its streams detected and entered in a registry as the
// engine enters them (each entry with its analyser and scanner over its collection), the navigation parser
// over a clone of the source, and the analysis run over it. The tests read the registry afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "demux_engine/registry/sr_root.h"
#include "demux_engine/registry/sr_stream_audio.h"
#include "demux_engine/registry/sr_stream_video.h"
#include "navigation/analysis/nav_analyze_stream.h"
#include "navigation/analysis/nav_analyzers.h"
#include "navigation/parser/nav_parser.h"
#include "navigation/support/memory_source.h"
#include "navigation/support/nav_processors.h"
#include "stream_parsing/aac/aac_stream_descriptor.h"
#include "stream_parsing/ac3/ac3_stream_descriptor.h"
#include "stream_parsing/h263/h263_stream_descriptor.h"
#include "stream_parsing/h264/h264_stream_descriptor.h"
#include "stream_parsing/mpeg4_video/mpeg4_stream_descriptor.h"
#include "stream_parsing/mpeg_audio/aes_stream_descriptor.h"
#include "stream_parsing/mpeg_video/ves_stream_detector.h"
#include "stream_parsing/vc1/vc1_stream_descriptor.h"

namespace vqtest::nav {

// An entry's collection, analyser and scanner, as navigation's holder keeps them.
class TestNavigation final : public DMX::SRNavigation {
 public:
  // The entry's class picks the matching analyser and scanner pair. The key pointer refers to the
  // key inside the owner, and the analyser is given the owner's address too, so this object is
  // meant to live no longer than its entry.
  explicit TestNavigation(DMX::SRStream& owner) {
    const SPL::StreamKey* key = &owner.GetKey();
    using C = DMX::SREntryClass;
    switch (owner.GetEntryClass()) {
      case C::kAudio:
        Make<DMX::NavAnalyzeAudio, DMX::NavScanerAudio>(key, owner);
        break;
      case C::kPES:
        Make<DMX::NavAnalyzePES, DMX::NavScanerPES>(key, owner);
        break;
      case C::kVES:
        Make<DMX::NavAnalyzeVES, DMX::NavScanerVES>(key, owner);
        break;
      case C::kH264:
        Make<DMX::NavAnalyzeH264, DMX::NavScanerH264>(key, owner);
        break;
      case C::kMPEG4:
        Make<DMX::NavAnalyzeMPEG4, DMX::NavScanerMPEG4>(key, owner);
        break;
      case C::kH263:
        Make<DMX::NavAnalyzeH263, DMX::NavScanerH263>(key, owner);
        break;
      case C::kVC1:
        Make<DMX::NavAnalyzeVC1, DMX::NavScanerVC1>(key, owner);
        break;
      // A void entry gets the base types, and its analyser is given no collection, unlike those
      // built by Make.
      case C::kVoid:
        analyser_ = std::make_unique<DMX::NavAnalyzeBase>(key, &owner);
        scanner_ = std::make_unique<DMX::NavScanerBase>(key, &collection_);
        break;
    }
  }
  DMX::NavCollection* GetCollection() override { return &collection_; }
  DMX::NavAnalyzeBase* GetAnalyze() override { return analyser_.get(); }
  DMX::NavScanerBase* GetScaner() override { return scanner_.get(); }
  // This holder has neither a calculator nor an index stream, so both getters answer null whatever
  // is asked.
  DMX::NavScanerCalculator* GetCalculator(bool) override { return nullptr; }
  DMX::IDXStreamBase* GetIndexStream() override { return nullptr; }
  void VisitUnitTimes(DMX::SRUnitTimeVisitor& visitor) const override {
    for (const auto& [key, unit] : collection_) {
      // A unit without a time is skipped and the walk goes on; the visitor ends the walk by
      // returning false.
      if (unit->time != SPL::TIME_NONE && !visitor.OnUnitTime(unit->time)) return;
    }
  }
  void ClearCollection() override { collection_.Clear(); }

 private:
  template <class Analyser, class Scanner>
  void Make(const SPL::StreamKey* key, DMX::SRStream& owner) {
    analyser_ = std::make_unique<Analyser>(key, &collection_, &owner);
    scanner_ = std::make_unique<Scanner>(key, &collection_);
  }
  // Declared ahead of the analyser and the scanner, which are given its address, so that it is
  // destroyed after both.
  DMX::NavCollection collection_;
  std::unique_ptr<DMX::NavAnalyzeBase> analyser_;
  std::unique_ptr<DMX::NavScanerBase> scanner_;
};

class TestNavigationFactory final : public DMX::SRNavigationFactory {
 public:
  std::unique_ptr<DMX::SRNavigation> Create(DMX::SRStream& owner) override {
    return std::make_unique<TestNavigation>(owner);
  }
};

// The registry entry that the engine makes for a stream detected with descriptor, with the declared rates
// the engine gives: a header's own rate, a guess of 1000 that is not the stream's own, or none.
inline std::unique_ptr<DMX::SRStream> EntryFor(const SPL::StreamKey& key, const SPL::BaseStreamDetector* d,
                                               bool raw) {
  // The video descriptors are tried one by one, and whatever matches none of them falls through to
  // the audio and PES entries at the end. The raw flag matters only there: the same audio
  // descriptor gives an SRStreamAudio for a raw file and an SRStreamPES inside a container.
  if (const auto* v = dynamic_cast<const SPL_VES::VESStreamDetector*>(d)) {
    return std::make_unique<DMX::SRStreamVES>(&key, v->sequenceHeader.bitRate,
                                              uint32_t(v->sequenceHeader.frameDuration), *v);
  }
  if (const auto* h = dynamic_cast<const SPL_H264::H264StreamDescriptor*>(d)) {
    return std::make_unique<DMX::SRStreamH264>(&key, SPL_H264::H264HdrSeqParSet::GetBitRate(h->sps), *h);
  }
  if (const auto* m = dynamic_cast<const SPL_MPEG4::MPEG4StreamDescriptor*>(d)) {
    auto e = std::make_unique<DMX::SRStreamMPEG4>(&key, 1000, *m);
    // Marks the 1000 passed above as a guess, so that it can be told from a rate read out of a
    // header.
    e->DeclaredByStream = false;
    return e;
  }
  if (const auto* h = dynamic_cast<const SPL_H263::H263StreamDescriptor*>(d)) {
    auto e = std::make_unique<DMX::SRStreamH263>(&key, 1000, *h);
    e->DeclaredByStream = false;
    return e;
  }
  if (const auto* v = dynamic_cast<const SPL_VC1::VC1StreamDescriptor*>(d)) {
    auto e = std::make_unique<DMX::SRStreamVC1>(&key, 1000, v->sequenceLayer.GetFrameDuration());
    e->DeclaredByStream = false;
    // The constructor takes only the frame duration, so the headers found by the detection are
    // copied in afterwards.
    e->SequenceLayer = v->sequenceLayer;
    e->EntryPoint = v->entryPoint;
    return e;
  }
  // This value stays for a descriptor that is neither MPEG audio nor AC-3, such as an AAC one.
  uint32_t declared = 0xFFFFFFFF;
  if (const auto* a = dynamic_cast<const SPL_AES::AESStreamDescriptor*>(d)) declared = a->header.bitRate;
  if (const auto* a = dynamic_cast<const SPL_AC3::AC3StreamDescriptor*>(d)) declared = a->header.bitRate;
  if (raw) return std::make_unique<DMX::SRStreamAudio>(&key, declared);
  return std::make_unique<DMX::SRStreamPES>(&key, declared);
}

// The detection record of a raw elementary stream, from its first megabyte.
inline std::unique_ptr<SPL::BaseStreamDetector> DetectRaw(Input input, const std::vector<uint8_t>& file) {
  const uint8_t* data = file.data();
  // At most 1,048,576 bytes are looked at: a file of 3,000,000 bytes is cut to that, and a shorter
  // one is used whole.
  const uint32_t size = uint32_t(std::min<size_t>(file.size(), 1 << 20));
  auto detect = [&](auto d) -> std::unique_ptr<SPL::BaseStreamDetector> {
    bool ok = false;
    // Some detectors take a third argument and others do not. The lambda is generic, so the type
    // of d is a template parameter and the branch that does not fit is discarded; in a plain
    // function both branches would have to compile.
    if constexpr (requires { d->Detect(data, size, true); }) {
      ok = d->Detect(data, size, true);
    } else {
      ok = d->Detect(data, size);
    }
    // A failed detection marks the test as failed, but the record is still returned; null comes
    // only from the default case below, which the containers reach.
    EXPECT_TRUE(ok);
    return d;
  };
  switch (input) {
    case Input::kMpegVideo:
      return detect(std::make_unique<SPL_VES::VESStreamDetector>());
    case Input::kH264:
      return detect(std::make_unique<SPL_H264::H264StreamDescriptor>());
    case Input::kMpeg4:
      return detect(std::make_unique<SPL_MPEG4::MPEG4StreamDescriptor>());
    case Input::kH263:
      return detect(std::make_unique<SPL_H263::H263StreamDescriptor>());
    case Input::kVC1:
      return detect(std::make_unique<SPL_VC1::VC1StreamDescriptor>());
    case Input::kMpegAudio:
      return detect(std::make_unique<SPL_AES::AESStreamDescriptor>());
    case Input::kAC3:
      return detect(std::make_unique<SPL_AC3::AC3StreamDescriptor>());
    case Input::kAAC:
      return detect(std::make_unique<SPL_AAC::AACStreamDescriptor>());
    default:
      return nullptr;
  }
}

// The detector is read only for kMpegVideo, to tell MPEG-2 from MPEG-1, so it may be null for a
// container. The static_cast there relies on input and detector belonging together, as they do
// when DetectRaw made the detector for the same input.
inline DMX::_eStreamType StreamTypeOf(Input input, const SPL::BaseStreamDetector* d) {
  switch (input) {
    case Input::kPS:
      return DMX::ST_PROGRAM;
    case Input::kSS:
      return DMX::ST_SYSTEM;
    case Input::kPVA:
      return DMX::ST_PVA;
    case Input::kTS:
      return DMX::ST_TRANSPORT;
    case Input::kMpegVideo:
      return static_cast<const SPL_VES::VESStreamDetector*>(d)->IsMpeg2() ? DMX::ST_MPEG2_VIDEO
                                                                          : DMX::ST_MPEG1_VIDEO;
    case Input::kH264:
      return DMX::ST_H264_VIDEO;
    case Input::kMpeg4:
      return DMX::ST_MPEG4_VIDEO;
    case Input::kH263:
      return DMX::ST_H263_VIDEO;
    case Input::kVC1:
      return DMX::ST_VC1_VIDEO;
    case Input::kMpegAudio:
      return DMX::ST_MPEG2_AUDIO;
    case Input::kAC3:
      return DMX::ST_AC3;
    case Input::kAAC:
      return DMX::ST_AAC;
  }
  return DMX::ST_UNKNOWN;
}

// The streams of a container, with their detection records, as its detection found them.
template <class System>
void EnterSystemStreams(DMX::SRRoot& root, const System& system) {
  for (const auto& [key, stream] : system.GetStreams()) {
    const SPL::BaseStreamDetector* d = stream->GetDescriptor();
    // A stream without a detection record gets no registry entry, so the registry can hold fewer
    // streams than the container.
    if (!d) continue;
    if (auto entry = EntryFor(key, d, false)) root.AddStream(std::move(entry));
  }
}

struct AnalysedInput {
  AnalysedInput(std::vector<uint8_t> bytes, Input input, uint8_t packetSize = 188,
                const DMX::EConfig& config = DMX::EConfig())
      : settings(config), source(std::move(bytes)), root(nullptr) {
    // The bytes parameter has been moved from by now, so the detection has to read the copy that
    // the source holds.
    const std::vector<uint8_t>& file = source.State().bytes;
    // Set before the first AddStream, so that the factory is in place for every entry made below.
    root.SetNavigationFactory(&factory);
    switch (input) {
      case Input::kPS:
        // The detection is a temporary that lives until the end of this statement, which covers
        // the whole walk over its streams.
        EnterSystemStreams(root, Detect<PSDetection>(file)->GetStream());
        break;
      case Input::kSS:
        EnterSystemStreams(root, Detect<SSDetection>(file)->GetStream());
        break;
      case Input::kPVA:
        EnterSystemStreams(root, Detect<PVADetection>(file)->GetStream());
        break;
      case Input::kTS: {
        // Kept in a variable because the loop goes back to it for each PID.
        const auto ts = Detect<TSDetection>(file, packetSize);
        for (const uint16_t pid : ts->GetStream().GetStreamPIDs()) {
          // The cast leaves out the PIDs whose stream is of another type; for the rest, the
          // streams of the program stream carried on that PID are entered.
          if (auto* s = dynamic_cast<SPL_TS::TSStreamPID*>(ts->GetStream().FindPIDStream(pid))) {
            EnterSystemStreams(root, s->GetProgramStream());
          }
        }
        break;
      }
      default: {
        detector = DetectRaw(input, file);
        // Depends on the order of the Input values: the audio kinds start at kMpegAudio, and the
        // test for kTS further down needs the containers to come first. A new kind has to be
        // placed in its group.
        const bool audio = input >= Input::kMpegAudio;
        root.AddStream(EntryFor(audio ? kRawAudioKey : kRawVideoKey, detector.get(), true));
      }
    }
    root.StreamType = StreamTypeOf(input, detector.get());
    root.TimestampsUsable = input <= Input::kTS;
    EXPECT_EQ(parser.Init(source, MakeNavProcessor(input, &parser, file, packetSize)), SPL::rc::kOk);
    parser.Activate(true);
  }
  // The bytes available, not the total, so a test that lowers available in the source's state has
  // the analysis run over the shorter input.
  int64_t Length() { return source.GetAvailable(); }
  // The connection's analysis: the scans, then the whole-input pass; the registry's rate settled.
  SPL::Result Connect() {
    DMX::NavAnalyzeStream analysis(&parser);
    analyzed = analysis.Analyze(&root, Length(), &settings);
    // A failure here or in ScanAll returns before the bit rate is calculated. Only the first
    // result is kept in analyzed, so after a failed ScanAll that field still holds a success code.
    if (SPL::Failed(analyzed)) return analyzed;
    const SPL::Result all = analysis.ScanAll(&root, Length(), &settings);
    if (SPL::Failed(all)) return all;
    root.CalculateBitrate(Length(), &settings);
    // Returns the code of the first analysis and not that of ScanAll, so a success code other than
    // kOk reaches the caller.
    return analyzed;
  }
  std::vector<DMX::SRStream*> Streams() const { return root.GetStreams(); }

  DMX::EConfig settings;
  MemorySource source;
  // Declared before root, which is given its address, and therefore destroyed after it. In the
  // same way the source outlives the parser that was initialised with it.
  TestNavigationFactory factory;
  DMX::SRRoot root;
  DMX::NavParser parser;
  std::unique_ptr<SPL::BaseStreamDetector> detector;
  SPL::Result analyzed = SPL::rc::kOk;
};

}  // namespace vqtest::nav
