// A registry with one video entry whose collection the stream's own scanner fills through the navigation
// parser, and the lead phase of the seek scan loop around the entry's video calculator: every range the
// calculator proposes is parsed between the scanner's scan marks, reading goes on while the calculator asks
// to go on, and a search starts again when the calculator lowers the registry's time source. The truth is
// ffprobe's frames: display order, packet position, type and time.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "demux_engine/registry/sr_root.h"
#include "demux_engine/registry/sr_stream_video.h"
#include "navigation/calculators/video/nav_scaner_calculator_video_codecs.h"
#include "navigation/calculators/video/nav_scaner_calculator_video_mpeg.h"
#include "navigation/collection/nav_collection_visitor.h"
#include "navigation/gop/gop_media.h"
#include "navigation/parser/nav_parser.h"
#include "navigation/scanners/nav_scaners.h"
#include "navigation/support/memory_source.h"
#include "navigation/support/nav_processors.h"
#include "stream_parsing/vc1/vc1_hdr_sequence_layer.h"
#include "support/media.h"

namespace vqtest::vseek {

using SPL::RefTime;
using SPL::TIME_NONE;
using vqtest::nav::Input;

// ffprobe's frames of a raw stream, in display order, timed from the first frame shown.
struct Frame {
  int64_t position;
  char type;
  RefTime time;
  RefTime duration;
};

inline std::vector<Frame> FramesOf(const std::string& name) {
  const auto probe = vqtest::gops::ReadProbeFrames(name);
  std::vector<Frame> frames;
  // ffprobe guesses the first frame's duration before any header: the second frame tells where it starts.
  int64_t origin = probe.empty() || !probe[0].timestamp ? 0 : *probe[0].timestamp;
  if (probe.size() > 1 && probe[1].timestamp && probe[1].duration)
    origin = *probe[1].timestamp - *probe[1].duration;
  int64_t cumulative = 0;
  for (const auto& f : probe) {
    const int64_t ticks = f.timestamp ? *f.timestamp - origin : cumulative;
    const int64_t duration = f.duration ? *f.duration : 0;
    frames.push_back(
        {f.position, f.type, vqtest::gops::ProbeToTime(ticks), vqtest::gops::ProbeToTime(duration)});
    cumulative += duration;
  }
  // ...and the first frame lasts as long as the second. Without durations a frame lasts until the next.
  if (frames.size() > 1 && frames[1].duration != 0) {
    frames[0].duration = frames[1].duration;
    frames[0].time = frames[1].time - frames[0].duration;
  }
  for (size_t i = 0; i + 1 < frames.size(); ++i) {
    if (frames[i].duration == 0) frames[i].duration = frames[i + 1].time - frames[i].time;
  }
  return frames;
}

// What a seek must find for a frame: the GOPs in decode order (by packet position), the one that holds the
// frame, and the one playback has to start with.
struct Gops {
  explicit Gops(const std::vector<Frame>& frames, bool leadingNeedPrevious) : leading(leadingNeedPrevious) {
    for (const Frame& f : frames) {
      if (f.type == 'I') starts.push_back(f.position);
    }
    std::sort(starts.begin(), starts.end());
    byPosition = frames;
    std::sort(byPosition.begin(), byPosition.end(),
              [](const Frame& a, const Frame& b) { return a.position < b.position; });
  }
  size_t IndexOf(const Frame& f) const {
    return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), f.position) - starts.begin()) -
           1;
  }
  const Frame& Key(size_t gop) const {
    return *std::find_if(byPosition.begin(), byPosition.end(),
                         [&](const Frame& f) { return f.position == starts[gop]; });
  }
  // A B picture shown before its GOP's intra picture needs the GOP before.
  size_t RestartOf(const Frame& f) const {
    const size_t g = IndexOf(f);
    return leading && g > 0 && f.type == 'B' && f.time < Key(g).time ? g - 1 : g;
  }
  // The frames of GOP g in decode order.
  std::vector<Frame> FramesIn(size_t g) const {
    std::vector<Frame> out;
    const int64_t end = g + 1 < starts.size() ? starts[g + 1] : INT64_MAX;
    for (const Frame& f : byPosition) {
      if (f.position >= starts[g] && f.position < end) out.push_back(f);
    }
    return out;
  }
  // The frame whose access unit holds the byte: the last one that begins at or before it.
  const Frame& At(int64_t position) const {
    auto it = std::upper_bound(byPosition.begin(), byPosition.end(), position,
                               [](int64_t p, const Frame& f) { return p < f.position; });
    EXPECT_NE(it, byPosition.begin());
    return *(it - 1);
  }
  std::vector<int64_t> starts;
  std::vector<Frame> byPosition;
  bool leading;
};

enum class Codec { kMpeg, kH264, kMpeg4, kH263, kVC1 };

inline Input InputOf(Codec c) {
  switch (c) {
    case Codec::kMpeg:
      return Input::kMpegVideo;
    case Codec::kH264:
      return Input::kH264;
    case Codec::kMpeg4:
      return Input::kMpeg4;
    case Codec::kH263:
      return Input::kH263;
    case Codec::kVC1:
      return Input::kVC1;
  }
  return Input::kMpegVideo;
}

class Rig {
 public:
  static constexpr int kAskLimit = 5000;
  static constexpr uint32_t kBitrate = 1'500'000;

  // A raw stream of the codec, or the video stream (stream_id 0xE0) of a container input.
  Rig(Codec codec, std::vector<uint8_t> file, DMX::SeekCallbacks* callbacks = nullptr,
      std::optional<Input> container = std::nullopt)
      : codec_(codec), file_(std::move(file)), source_(file_), root_(callbacks) {
    scanner_ = MakeScanner();
    EXPECT_EQ(parser_.Init(source_, vqtest::nav::MakeNavProcessor(container.value_or(InputOf(codec)),
                                                                  &parser_, file_)),
              SPL::rc::kOk);
    root_.Bitrate = kBitrate;
  }
  ~Rig() { collection_.Clear(); }

  // The whole-input pass at connection, or a part of it.
  void Scan(int64_t from, int64_t to) {
    parser_.Subscribe(scanner_.get());
    parser_.Seek(from);
    scanner_->MarkScanStart(from);
    while (parser_.GetPosition() < to && parser_.ReadChunk() == SPL::rc::kOk) {
    }
    int64_t first = TIME_NONE, last = TIME_NONE;
    scanner_->GetScannedExtent(&first, &last);
    scanner_->MarkScanned(from, last == TIME_NONE ? parser_.GetPosition() : last);
    parser_.Unsubscribe(scanner_.get());
  }
  void ScanAll() { Scan(0, static_cast<int64_t>(file_.size())); }
  // Makes [from, to) unscanned again: its units go, and the run after it begins anew.
  void Forget(int64_t from, int64_t to) {
    auto it = collection_.lower_bound(from);
    while (it != collection_.end() && it->first < to) {
      delete it->second;
      it = collection_.erase(it);
    }
    if (it != collection_.end()) it->second->contiguous = false;
  }

  // The registry entry of the stream, made from the headers the scan found; then its calculators.
  void MakeEntry() {
    using namespace vqtest::gops;
    const SPL::StreamKey& key = vqtest::nav::kRawVideoKey;
    std::unique_ptr<DMX::SRStream> entry;
    switch (codec_) {
      case Codec::kMpeg: {
        SPL_VES::VESStreamDetector d;
        const auto* seq = FirstHeader<SPL_VES::VESSeqHdr>(collection_);
        auto ves =
            std::make_unique<DMX::SRStreamVES>(&key, 0, seq ? uint32_t(seq->frameDuration) : 400'000, d);
        ves->HasIntraPictures = ves->HasGopHeaders = true;
        if (const auto* gop = FirstHeader<SPL_VES::VESGop>(collection_))
          ves->GopTimeBase = ves->TimeOfGop(*gop);
        mpeg_ = ves.get();
        entry = std::move(ves);
        break;
      }
      case Codec::kH264: {
        SPL_H264::H264StreamDescriptor d;
        if (const auto* sps = FirstHeader<SPL_H264::H264HdrSeqParSet>(collection_)) d.sps = *sps;
        if (const auto* pps = FirstHeader<SPL_H264::H264HdrPictParSet>(collection_)) d.pps = *pps;
        auto h264 = std::make_unique<DMX::SRStreamH264>(&key, 0, d);
        h264->HasIntraPictures = true;
        h264_ = h264.get();
        entry = std::move(h264);
        break;
      }
      case Codec::kMpeg4: {
        SPL_MPEG4::MPEG4StreamDescriptor d;
        if (const auto* vol = FirstHeader<SPL_MPEG4::MPEG4HdrVidObjLayer>(collection_))
          d.videoObjectLayer = *vol;
        auto m4 = std::make_unique<DMX::SRStreamMPEG4>(&key, 0, d);
        mpeg4_ = m4.get();
        entry = std::move(m4);
        break;
      }
      case Codec::kH263: {
        SPL_H263::H263StreamDescriptor d;
        auto h263 = std::make_unique<DMX::SRStreamH263>(&key, 0, d);
        h263_ = h263.get();
        entry = std::move(h263);
        break;
      }
      case Codec::kVC1: {
        auto vc1 = std::make_unique<DMX::SRStreamVC1>(&key, 0, 400'000);
        for (auto& [k, unit] : collection_) {
          if (auto* s = dynamic_cast<DMX::UnitOf<SPL_VC1::VC1HdrSequenceLayer>*>(unit)) {
            vc1->SequenceLayer = s->header;
            break;
          }
        }
        vc1_ = vc1.get();
        entry = std::move(vc1);
        break;
      }
    }
    stream_ = entry.get();
    root_.AddStream(std::move(entry));
    MakeCalculators();
  }

  DMX::NavScanerCalculator& Calculator(bool special = false) {
    return special && special_ ? *special_ : *plain_;
  }

  // The lead phase of a search: asks until the calculator finishes, parsing what it proposes.
  SPL::Result Search(const DMX::NavSeekPosition& target, bool special = false) {
    root_.PreviousGopMode = 0;
    stream_->ResetTimes();
    return RunLead(target, special);
  }
  // The reverse-play step: from the GOP the last search or step found.
  SPL::Result Step(bool special = false) {
    root_.PreviousGopMode = 1;
    return RunLead(DMX::NavSeekPosition{}, special);
  }

  DMX::NavSeekPosition AtTime(RefTime t) const {
    DMX::NavSeekPosition p;
    p.Set(DMX::kSeekByTime, t);
    p.Complete(static_cast<int32_t>(stream_->GetFrameDuration()), static_cast<int32_t>(root_.Bitrate));
    return p;
  }
  DMX::NavSeekPosition AtByte(int64_t b) const {
    DMX::NavSeekPosition p;
    p.Set(DMX::kSeekByByte, b);
    p.Complete(static_cast<int32_t>(stream_->GetFrameDuration()), static_cast<int32_t>(root_.Bitrate));
    return p;
  }

  // Gives every picture unit the time of its frame, as a container's PTS would, on a base of one second.
  void StampTimes(const std::vector<Frame>& frames, RefTime base) {
    Gops gops(frames, false);
    for (auto& [key, unit] : collection_) {
      if (DMX::IsPictureKind(unit->kind)) unit->time = gops.At(key).time + base;
    }
    root_.FindProgram(0)->BaseTime = base;
  }

  // The program's base time: the first timestamp of the stream, as the analysis leaves it.
  void SetBaseTimeFromUnits() {
    for (auto& [key, unit] : collection_) {
      if (unit->time == TIME_NONE) continue;
      root_.FindProgram(0)->BaseTime = unit->time;
      return;
    }
  }
  const std::vector<uint8_t>& File() const { return file_; }

  DMX::SRRoot& Root() { return root_; }
  DMX::SRStream& Stream() { return *stream_; }
  vqtest::gops::OwnedCollection& Collection() { return collection_; }
  int asks = 0;
  bool ended = true;

 private:
  std::unique_ptr<DMX::NavScanerBase> MakeScanner() {
    const SPL::StreamKey* key = &vqtest::nav::kRawVideoKey;
    switch (codec_) {
      case Codec::kMpeg:
        return std::make_unique<DMX::NavScanerVES>(key, &collection_);
      case Codec::kH264:
        return std::make_unique<DMX::NavScanerH264>(key, &collection_);
      case Codec::kMpeg4:
        return std::make_unique<DMX::NavScanerMPEG4>(key, &collection_);
      case Codec::kH263:
        return std::make_unique<DMX::NavScanerH263>(key, &collection_);
      case Codec::kVC1:
        return std::make_unique<DMX::NavScanerVC1>(key, &collection_);
    }
    return nullptr;
  }

  void MakeCalculators() {
    using namespace DMX;
    switch (codec_) {
      case Codec::kMpeg:
        plain_ = std::make_unique<NavScanerCalculatorVideoMpeg<NavScanerCalculatorVideoBase<NavGopMpeg>>>(
            &collection_, mpeg_);
        special_ =
            std::make_unique<NavScanerCalculatorVideoMpeg<NavScanerCalculatorVideoBaseSpecial<NavGopMpeg>>>(
                &collection_, mpeg_);
        break;
      case Codec::kH264:
        plain_ = std::make_unique<NavScanerCalculatorVideoH264<NavScanerCalculatorVideoBase<NavGopH264>>>(
            h264_, &collection_);
        special_ =
            std::make_unique<NavScanerCalculatorVideoH264<NavScanerCalculatorVideoBaseSpecial<NavGopH264>>>(
                h264_, &collection_);
        break;
      case Codec::kMpeg4:
        plain_ = std::make_unique<NavScanerCalculatorVideoMPEG4>(mpeg4_, &collection_);
        break;
      case Codec::kH263:
        plain_ = std::make_unique<NavScanerCalculatorVideoH263>(h263_, &collection_);
        break;
      case Codec::kVC1:
        plain_ = std::make_unique<NavScanerCalculatorVideoVC1<NavScanerCalculatorVideoBase<NavGopVC1>>>(
            vc1_, &collection_);
        special_ =
            std::make_unique<NavScanerCalculatorVideoVC1<NavScanerCalculatorVideoBaseSpecial<NavGopVC1>>>(
                vc1_, &collection_);
        break;
    }
  }

  SPL::Result RunLead(const DMX::NavSeekPosition& target, bool special) {
    DMX::NavScanerCalculator& calc = Calculator(special);
    parser_.Subscribe(scanner_.get());
    const SPL::Result r = Attempts(calc, target);
    parser_.Unsubscribe(scanner_.get());
    return r;
  }

  // A failure by timestamps is searched again by position, for this search only; a time source that the
  // calculator lowered (times against byte order) stays lowered; no earlier GOP is no failure to retry.
  SPL::Result Attempts(DMX::NavScanerCalculator& calc, const DMX::NavSeekPosition& target) {
    const uint32_t original = root_.TimeSource;
    bool fellBack = false;
    for (;;) {
      calc.Init(target);
      const uint32_t source = root_.TimeSource;
      const SPL::Result r = Attempt(calc, source);
      if (r == kRestart) continue;
      if (r < 0 && r != DMX::kNoEarlierGop && source == DMX::NTS_PTS) {
        root_.TimeSource = DMX::NTS_NONE;
        fellBack = true;
        continue;
      }
      if (fellBack) root_.TimeSource = original;
      return r;
    }
  }

  static constexpr SPL::Result kRestart = 2;

  SPL::Result Attempt(DMX::NavScanerCalculator& calc, uint32_t source) {
    int64_t start = TIME_NONE, stop = 0;
    SPL::Result r = Ask(calc, &start, &stop);
    for (;;) {
      if (root_.TimeSource != source) return kRestart;
      if (r < 0) return r;
      if (r == DMX::kCalcFinished || !ended) return ended ? SPL::rc::kOk : SPL::rc::kFail;
      start = std::max<int64_t>(start, 0);
      if (parser_.Seek(start) != SPL::rc::kOk) return SPL::rc::kFail;
      scanner_->MarkScanStart(start);
      int64_t markFrom = start;
      bool answered = false;
      for (;;) {
        const SPL::Result read = parser_.ReadChunk();
        if (read < 0) return read;
        if (root_.TimeSource != source) return kRestart;
        if (read != 0) break;
        int64_t first = TIME_NONE, last = TIME_NONE;
        scanner_->GetScannedExtent(&first, &last);
        const int64_t reached = last == TIME_NONE ? parser_.GetPosition() : last;
        if (last != TIME_NONE && reached > stop) break;
        scanner_->MarkScanned(markFrom, reached);
        if (markFrom < reached) markFrom = reached - 1;
        int64_t start2 = TIME_NONE, stop2 = 0;
        r = Ask(calc, &start2, &stop2);
        answered = true;
        if (r != DMX::kCalcScanRange) break;
        start2 = std::max<int64_t>(start2, 0);
        if (!(start2 >= start && start2 <= stop && start2 <= reached)) {
          start = start2;
          stop = stop2;
          break;
        }
        answered = false;
      }
      int64_t first = TIME_NONE, last = TIME_NONE;
      scanner_->GetScannedExtent(&first, &last);
      scanner_->MarkScanned(start, last == TIME_NONE ? parser_.GetPosition() : last);
      // An answer given after the last chunk stands: a calculator that has finished is not asked again.
      if (!answered) r = Ask(calc, &start, &stop);
    }
  }

  SPL::Result Ask(DMX::NavScanerCalculator& calc, int64_t* start, int64_t* stop) {
    *start = TIME_NONE;
    *stop = 0;
    if (++asks > kAskLimit) {
      ended = false;
      return DMX::kCalcFinished;
    }
    return calc.Calculate(start, stop);
  }

  Codec codec_;
  std::vector<uint8_t> file_;
  vqtest::nav::MemorySource source_;
  DMX::NavParser parser_;
  vqtest::gops::OwnedCollection collection_;
  std::unique_ptr<DMX::NavScanerBase> scanner_;
  DMX::SRRoot root_;
  DMX::SRStream* stream_ = nullptr;
  DMX::SRStreamVES* mpeg_ = nullptr;
  DMX::SRStreamH264* h264_ = nullptr;
  DMX::SRStreamMPEG4* mpeg4_ = nullptr;
  DMX::SRStreamH263* h263_ = nullptr;
  DMX::SRStreamVC1* vc1_ = nullptr;
  std::unique_ptr<DMX::NavScanerCalculator> plain_, special_;
};

}  // namespace vqtest::vseek
