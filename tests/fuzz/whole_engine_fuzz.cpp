// The whole portable half under hostile input, driven as the filter drives it: detection through the native
// engine driver, the connect-time analysis over navigation's own parser, play to the end, then a seek
// searched by the streams' real calculators and played, or a reverse seek with its first step back. The
// first five bytes choose the mode (demultiplexer or stream parser), PES outputs, reverse play, the kind of
// seek position, the read size and the seek target; the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "demux_engine/registry/sr_navigation.h"
#include "demux_engine/registry/sr_root.h"
#include "demux_engine/registry/sr_stream_audio.h"
#include "demux_engine/registry/sr_stream_video.h"
#include "navigation/analysis/nav_analyze_stream.h"
#include "navigation/analysis/nav_analyzers.h"
#include "navigation/calculators/nav_scaner_calculator_audio.h"
#include "navigation/calculators/nav_scaner_calculator_pes.h"
#include "navigation/calculators/video/nav_scaner_calculator_video_codecs.h"
#include "navigation/calculators/video/nav_scaner_calculator_video_mpeg.h"
#include "navigation/collection/nav_collection.h"
#include "navigation/parser/nav_parser.h"
#include "navigation/seek/nav_scaner_processor.h"
#include "support/engine_driver.h"

namespace {

using namespace DMX;

// An entry's navigation objects as the filter's holder builds them: the analyser, which is the stream's
// header scanner too, and the plain calculator of its syntax over one collection.
class FuzzNavigation final : public SRNavigation {
 public:
  explicit FuzzNavigation(SRStream& owner) {
    const SPL::StreamKey* key = &owner.GetKey();
    switch (owner.GetEntryClass()) {
      case SREntryClass::kAudio:
        Make<NavAnalyzeAudio>(key, owner, std::make_unique<NavScanerCalculatorAudio>(&owner, &collection_));
        break;
      case SREntryClass::kPES:
        Make<NavAnalyzePES>(key, owner, std::make_unique<NavScanerCalculatorPES>(&owner, &collection_));
        break;
      case SREntryClass::kVES:
        Make<NavAnalyzeVES>(
            key, owner,
            std::make_unique<NavScanerCalculatorVideoMpeg<NavScanerCalculatorVideoBase<NavGopMpeg>>>(
                &collection_, static_cast<SRStreamVES*>(&owner)));
        break;
      case SREntryClass::kH264:
        Make<NavAnalyzeH264>(
            key, owner,
            std::make_unique<NavScanerCalculatorVideoH264<NavScanerCalculatorVideoBase<NavGopH264>>>(
                static_cast<SRStreamH264*>(&owner), &collection_));
        break;
      case SREntryClass::kMPEG4:
        Make<NavAnalyzeMPEG4>(key, owner,
                              std::make_unique<NavScanerCalculatorVideoMPEG4>(
                                  static_cast<SRStreamMPEG4*>(&owner), &collection_));
        break;
      case SREntryClass::kH263:
        Make<NavAnalyzeH263>(
            key, owner,
            std::make_unique<NavScanerCalculatorVideoH263>(static_cast<SRStreamH263*>(&owner), &collection_));
        break;
      case SREntryClass::kVC1:
        Make<NavAnalyzeVC1>(
            key, owner,
            std::make_unique<NavScanerCalculatorVideoVC1<NavScanerCalculatorVideoBase<NavGopVC1>>>(
                static_cast<SRStreamVC1*>(&owner), &collection_));
        break;
      case SREntryClass::kVoid:
        analyser_ = std::make_unique<NavAnalyzeBase>(key, &owner);
        plainScanner_ = std::make_unique<NavScanerBase>(key, &collection_);
        scanner_ = plainScanner_.get();
        calculator_ = std::make_unique<NavScanerCalculator>();
        break;
    }
  }
  ~FuzzNavigation() override { collection_.Clear(); }

  NavCollection* GetCollection() override { return &collection_; }
  NavAnalyzeBase* GetAnalyze() override { return analyser_.get(); }
  NavScanerBase* GetScaner() override { return scanner_; }
  NavScanerCalculator* GetCalculator(bool) override { return calculator_.get(); }
  IDXStreamBase* GetIndexStream() override { return nullptr; }
  void VisitUnitTimes(SRUnitTimeVisitor& visitor) const override {
    for (const auto& [position, unit] : collection_) {
      if (unit->time != SPL::TIME_NONE && !visitor.OnUnitTime(unit->time)) return;
    }
  }
  void ClearCollection() override { collection_.Clear(); }

 private:
  template <class Analyser>
  void Make(const SPL::StreamKey* key, SRStream& owner, std::unique_ptr<NavScanerCalculator> calculator) {
    auto analyser = std::make_unique<Analyser>(key, &collection_, &owner);
    scanner_ = analyser.get();
    analyser_ = std::move(analyser);
    calculator_ = std::move(calculator);
  }

  NavCollection collection_;
  std::unique_ptr<NavAnalyzeBase> analyser_;
  std::unique_ptr<NavScanerBase> plainScanner_;  // a void entry's, which has no analyser of its syntax
  NavScanerBase* scanner_ = nullptr;
  std::unique_ptr<NavScanerCalculator> calculator_;
};

class FuzzNavigationFactory final : public SRNavigationFactory {
 public:
  std::unique_ptr<SRNavigation> Create(SRStream& owner) override {
    return std::make_unique<FuzzNavigation>(owner);
  }
};

bool IsContainer(uint32_t type) {
  return type == ST_SYSTEM || type == ST_PROGRAM || type == ST_TRANSPORT || type == ST_PVA;
}

struct Controls {
  bool streamParser = false;
  bool pesOutputs = false;
  bool reverse = false;
  NavSeekKind kind = kSeekByTime;
  uint32_t readSize = 0;
  uint32_t target = 0;  // of 65535: where in the input (time or bytes) the seek goes
};

constexpr size_t kControlBytes = 5;

Controls ReadControls(const uint8_t* data) {
  Controls c;
  c.streamParser = data[0] & 1;
  c.pesOutputs = data[0] & 2;
  c.reverse = data[0] & 4;
  static constexpr NavSeekKind kKinds[4] = {kSeekByTime, kSeekByByte, kSeekByFrame, kSeekByTime};
  c.kind = kKinds[(data[0] >> 3) & 3];
  c.readSize = 1 + (uint32_t(data[1]) << 8 | data[2]);
  c.target = uint32_t(data[3]) << 8 | data[4];
  return c;
}

// The connect-time analysis as the filter runs it after detection; false when the input cannot be navigated.
bool Analyse(vqtest::EngineDriver& driver, vqtest::MemoryByteSource& source, NavParser& parser) {
  SRRoot& root = *driver.Host().GetSRRoot();
  root.StreamType = driver.Host().reportedType;
  root.TimestampsUsable = IsContainer(root.StreamType);
  auto processor = driver.Dispatcher().GetParser()->CreateNavProcessor(&parser);
  if (!processor || parser.Init(source, std::move(processor)) != SPL::rc::kOk) return false;
  parser.Activate(true);
  const int64_t length = source.GetAvailable();
  NavAnalyzeStream analysis(&parser);
  if (SPL::Failed(analysis.Analyze(&root, length, &driver.Host().config))) return false;
  if (SPL::Failed(analysis.ScanAll(&root, length, &driver.Host().config))) return false;
  root.CalculateBitrate(length, &driver.Host().config);
  root.Analysed = 1;
  return true;
}

NavSeekPosition Target(const Controls& c, const SRRoot& root, int64_t length) {
  NavSeekPosition target;
  const double share = c.target / 65535.0;
  const double seconds = root.Duration > 0 && root.Duration < 1e6 ? root.Duration : 10.0;
  switch (c.kind) {
    case kSeekByByte:
      target.Set(kSeekByByte, static_cast<int64_t>(share * static_cast<double>(length)));
      break;
    case kSeekByFrame:
      target.Set(kSeekByFrame, static_cast<int64_t>(share * seconds * 10'000'000 / root.GetFrameDuration()));
      break;
    default:
      target.Set(kSeekByTime, static_cast<int64_t>(share * seconds * 10'000'000));
      break;
  }
  target.Complete(static_cast<int32_t>(root.GetFrameDuration()),
                  static_cast<int32_t>(root.Bitrate & 0x7FFFFFFF));
  return target;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kControlBytes) return 0;
  const Controls c = ReadControls(data);
  vqtest::MemoryByteSource source(vqtest::Bytes(data + kControlBytes, data + size));
  vqtest::PlayOptions options;
  options.readSize = c.readSize;
  options.pesOutputs = c.pesOutputs;

  FuzzNavigationFactory factory;
  vqtest::EngineDriver driver(c.streamParser);
  SRRoot& root = *driver.Host().GetSRRoot();
  root.SetNavigationFactory(&factory);
  if (SPL::Failed(driver.Connect(source, options))) return 0;
  NavParser parser;
  const bool navigable = Analyse(driver, source, parser);
  driver.Play(source, options);
  if (!navigable) return 0;

  NavScanerProcessor scan(&root, &parser);
  const NavSeekPosition target = Target(c, root, source.GetLength());
  if (!c.reverse) {
    if (SPL::Succeeded(scan.Search(target))) driver.Resume(source, options);
    return 0;
  }
  driver.Host().rate = -1.0f;
  if (SPL::Failed(scan.SearchReverse(target))) return 0;
  driver.Resume(source, options);
  if (SPL::Succeeded(scan.PreviousGop())) driver.Resume(source, options);
  return 0;
}
