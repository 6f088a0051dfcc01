// Fuzzes navigation's reading of an input: the navigation parser over every container and raw format (the
// first byte chooses one), its router and the analysers and scanners of a registry whose entries stand for
// the streams such an input would have, through the connect-time analysis in both modes, the whole-input
// pass, a growth of the input and the scan markers of a seek's range.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "demux_engine/registry/sr_root.h"
#include "demux_engine/registry/sr_stream_audio.h"
#include "demux_engine/registry/sr_stream_video.h"
#include "navigation/analysis/nav_analyze_stream.h"
#include "navigation/analysis/nav_analyzers.h"
#include "navigation/parser/nav_parser.h"
#include "navigation/support/memory_source.h"
#include "navigation/support/nav_processors.h"

namespace {

using vqtest::nav::Input;

// The analyser and the scanner both work on the one collection held here and keep its address, so
// an instance must stay where it was built; Make therefore hands it out on the heap.
class FuzzNavigation final : public DMX::SRNavigation {
 public:
  template <class Analyser, class Scanner>
  static std::unique_ptr<FuzzNavigation> Make(DMX::SRStream& owner) {
    // Built in two steps: the analyser and scanner need the address of collection_, which exists
    // once the object does.
    auto n = std::make_unique<FuzzNavigation>();
    n->analyser_ = std::make_unique<Analyser>(&owner.GetKey(), &n->collection_, &owner);
    n->scanner_ = std::make_unique<Scanner>(&owner.GetKey(), &n->collection_);
    return n;
  }
  DMX::NavCollection* GetCollection() override { return &collection_; }
  DMX::NavAnalyzeBase* GetAnalyze() override { return analyser_.get(); }
  DMX::NavScanerBase* GetScaner() override { return scanner_.get(); }
  // With no calculator here, the fuzz entry point picks the seek range itself and calls the
  // scanners directly.
  DMX::NavScanerCalculator* GetCalculator(bool) override { return nullptr; }
  DMX::IDXStreamBase* GetIndexStream() override { return nullptr; }
  // Units without a time are skipped, and the walk stops as soon as the visitor returns false.
  void VisitUnitTimes(DMX::SRUnitTimeVisitor& v) const override {
    for (const auto& [key, unit] : collection_) {
      if (unit->time != SPL::TIME_NONE && !v.OnUnitTime(unit->time)) return;
    }
  }
  // Empties the collection in place, so the pointers given to the analyser and scanner stay good.
  void ClearCollection() override { collection_.Clear(); }

 private:
  // Declared before its two users so that it is destroyed after them.
  DMX::NavCollection collection_;
  std::unique_ptr<DMX::NavAnalyzeBase> analyser_;
  std::unique_ptr<DMX::NavScanerBase> scanner_;
};

class FuzzFactory final : public DMX::SRNavigationFactory {
 public:
  std::unique_ptr<DMX::SRNavigation> Create(DMX::SRStream& owner) override {
    using C = DMX::SREntryClass;
    // Analyser and scanner are chosen as a pair for the entry's class, so both treat the stream as
    // the same format.
    switch (owner.GetEntryClass()) {
      case C::kAudio:
        return FuzzNavigation::Make<DMX::NavAnalyzeAudio, DMX::NavScanerAudio>(owner);
      case C::kPES:
        return FuzzNavigation::Make<DMX::NavAnalyzePES, DMX::NavScanerPES>(owner);
      case C::kVES:
        return FuzzNavigation::Make<DMX::NavAnalyzeVES, DMX::NavScanerVES>(owner);
      case C::kH264:
        return FuzzNavigation::Make<DMX::NavAnalyzeH264, DMX::NavScanerH264>(owner);
      case C::kMPEG4:
        return FuzzNavigation::Make<DMX::NavAnalyzeMPEG4, DMX::NavScanerMPEG4>(owner);
      case C::kH263:
        return FuzzNavigation::Make<DMX::NavAnalyzeH263, DMX::NavScanerH263>(owner);
      case C::kVC1:
        return FuzzNavigation::Make<DMX::NavAnalyzeVC1, DMX::NavScanerVC1>(owner);
      // An entry of this class gets no navigation.
      case C::kVoid:
        return nullptr;
    }
    // Reached only by a value outside the cases above.
    return nullptr;
  }
};

// The registry entries of an input of the kind: its one stream, or the streams a container commonly has.
void Enter(DMX::SRRoot& root, Input input) {
  // Default descriptors: the entries do not depend on the fuzzed bytes, so they may well disagree
  // with what the stream really holds.
  const SPL_VES::VESStreamDetector ves;
  const SPL_H264::H264StreamDescriptor h264;
  const SPL_MPEG4::MPEG4StreamDescriptor mpeg4;
  const SPL_H263::H263StreamDescriptor h263;
  const SPL::StreamKey video = vqtest::nav::kRawVideoKey, audio = vqtest::nav::kRawAudioKey;
  switch (input) {
    case Input::kMpegVideo:
      root.AddStream(std::make_unique<DMX::SRStreamVES>(&video, 0, 400'000, ves));
      root.StreamType = DMX::ST_MPEG2_VIDEO;
      return;
    case Input::kH264:
      root.AddStream(std::make_unique<DMX::SRStreamH264>(&video, 0, h264));
      root.StreamType = DMX::ST_H264_VIDEO;
      return;
    case Input::kMpeg4:
      root.AddStream(std::make_unique<DMX::SRStreamMPEG4>(&video, 1000, mpeg4));
      return;
    case Input::kH263:
      root.AddStream(std::make_unique<DMX::SRStreamH263>(&video, 1000, h263));
      return;
    case Input::kVC1:
      root.AddStream(std::make_unique<DMX::SRStreamVC1>(&video, 1000, 400'000));
      return;
    case Input::kMpegAudio:
    case Input::kAC3:
    case Input::kAAC:
      root.AddStream(std::make_unique<DMX::SRStreamAudio>(&audio, 0));
      return;
    case Input::kTS: {
      // The three keys differ only in their fourth argument, which keeps the entries distinct.
      const SPL::StreamKey v(1, 0, 0, 0x100, 1), a(1, 0, 0, 0x101, 1), h(1, 0, 0, 0x1011, 1);
      root.AddStream(std::make_unique<DMX::SRStreamVES>(&v, 0, 400'000, ves));
      root.AddStream(std::make_unique<DMX::SRStreamPES>(&a, 0));
      root.AddStream(std::make_unique<DMX::SRStreamH264>(&h, 0, h264));
      root.TimestampsUsable = 1;
      return;
    }
    default: {
      // PVA numbers its streams 1 and 2 where the other containers use 0xE0 and 0xC0; the third
      // key is the same for both.
      const uint8_t videoId = input == Input::kPVA ? 1 : 0xE0, audioId = input == Input::kPVA ? 2 : 0xC0;
      const SPL::StreamKey v(0, videoId, 0, 0, 0), a(0, audioId, 0, 0, 0), ac3(0, 0xBD, 0x80, 0, 0);
      root.AddStream(std::make_unique<DMX::SRStreamVES>(&v, 0, 400'000, ves));
      root.AddStream(std::make_unique<DMX::SRStreamPES>(&a, 0));
      root.AddStream(std::make_unique<DMX::SRStreamPES>(&ac3, 0));
      root.TimestampsUsable = 1;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Two bytes steer and the rest is the input, which may be empty: a size of 2 passes and leaves
  // no bytes.
  if (size < 2) return 0;
  // The remainder keeps the value within 0 to kAAC, whatever the byte.
  const auto input = Input(data[0] % (uint8_t(Input::kAAC) + 1));
  const bool simple = data[1] & 1;
  // Independent of the bit above: a second byte of 3 asks for the simple mode and growth together.
  const bool growth = data[1] & 2;
  std::vector<uint8_t> bytes(data + 2, data + size);

  // Declared before the root that holds its address, so it outlives it, and set before Enter adds
  // the streams.
  FuzzFactory factory;
  DMX::SRRoot root(nullptr);
  root.SetNavigationFactory(&factory);
  Enter(root, input);

  vqtest::nav::MemorySource source(bytes);
  // Starts with half the input visible: of 101 bytes, 50 are available until the growth below.
  if (growth) source.State().available = int64_t(bytes.size() / 2);
  DMX::NavParser parser;
  parser.Init(source, vqtest::nav::MakeNavProcessor(input, &parser, bytes));
  parser.Activate(true);

  DMX::EConfig settings;
  settings.InitMode = simple ? DMX::IM_SIMPLE : DMX::IM_NORMAL;
  DMX::NavAnalyzeStream analysis(&parser);
  analysis.Analyze(&root, source.GetAvailable(), &settings);
  analysis.ScanAll(&root, source.GetAvailable(), &settings);
  if (growth) {
    // The rest appears only after both passes have run over the first half, so AnalyzeEnd meets a
    // larger size than they did.
    source.State().available = int64_t(bytes.size());
    analysis.AnalyzeEnd(&root, source.GetAvailable(), &settings);
  }
  root.CalculateBitrate(source.GetAvailable(), &settings);

  // A seek's range over the middle of the input, bracketed by the scanners' markers.
  const int64_t from = int64_t(bytes.size() / 3), to = int64_t(bytes.size());
  // For 100 bytes the range is 33 to 100, so reading usually starts in the middle of a unit or
  // packet.
  std::vector<DMX::NavScanerBase*> scanners;
  for (DMX::SRStream* s : root.GetStreams()) {
    // Entries without a scanner are left out, so the loops below need no null test.
    if (DMX::NavScanerBase* scanner = s->GetNavScaner()) scanners.push_back(scanner);
  }
  // Scanners are subscribed before the reading starts, so they are there for its first chunk.
  for (DMX::NavScanerBase* s : scanners) parser.Subscribe(s);
  parser.Seek(from);
  for (DMX::NavScanerBase* s : scanners) s->MarkScanStart(from);
  // The parser delivers to its subscribers as it reads, so the body is empty; any result but kOk,
  // the end of input or a failure, ends the loop.
  while (parser.ReadChunk() == SPL::rc::kOk) {
  }
  for (DMX::NavScanerBase* s : scanners) {
    // The whole range is marked, wherever the reading stopped.
    s->MarkScanned(from, to);
    parser.Unsubscribe(s);
  }
  parser.Activate(false);
  return 0;
}
