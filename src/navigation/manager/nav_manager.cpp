#include "navigation/manager/nav_manager.h"

#include <cstdlib>

#include "demux_engine/registry/sr_root.h"
#include "demux_engine/seams/byte_source.h"
#include "navigation/analysis/nav_analyze_stream.h"
#include "navigation/seek/nav_arithmetic.h"
#include "navigation/seek/nav_scaner_processor.h"

namespace DMX {
namespace {

using SPL::TIME_NONE;

// Elementary-stream inputs carry no timestamps that navigation could use.
bool IsElementaryInput(_eStreamType type) {
  switch (type) {
    case ST_MPEG2_VIDEO:
    case ST_MPEG2_AUDIO:
    case ST_AC3:
    case ST_H264_VIDEO:
    case ST_MPEG4_VIDEO:
    case ST_VC1_VIDEO:
    case ST_H263_VIDEO:
    case ST_AAC:
    case ST_MPEG1_VIDEO:
      return true;
    default:
      return false;
  }
}

NavSeekKind KindOf(NavTimeFormat format) {
  switch (format) {
    case NavTimeFormat::kFrame:
      return kSeekByFrame;
    case NavTimeFormat::kByte:
      return kSeekByByte;
    default:
      return kSeekByTime;
  }
}

bool ScanDisabled(const EConfig* settings) {
  return settings->DisableNavigationScan || settings->DisableNavigationInitScan;
}

}  // namespace

NavManager::NavManager(NavHost* host)
    : host_(host), index_(host->GetSRRoot(), this), seeking_(this, &host->GetSeekingLock()) {}

NavManager::~NavManager() = default;

void NavManager::PublishBitRate(uint32_t bitRate) {
  bitRate_ = bitRate;
  seeking_.bitRate = bitRate;
}

SPL::Result NavManager::Init(ByteSource& source, std::unique_ptr<SPL::ParserProcessorBase> processor,
                             _eStreamType type) {
  Reset();
  totalLength_ = source.GetLength();
  SPL::Result r = parser_.Init(source, std::move(processor));
  if (SPL::Failed(r)) return r;
  parser_.Activate(true);

  SRRoot* root = Registry();
  // Every program holds the input's first clock reference, which the data parser found at its start.
  for (const SRProgram* program : root->GetPrograms()) {
    if (program->FirstClock.IsValid()) {
      parser_.SetClockReference(program->FirstClock.time);
      break;
    }
  }
  const EConfig* settings = Settings();
  // A raw audio input's leading tag is neither parsed nor counted: its times and rate begin after it.
  dataStart_ = root->DataStart;
  parser_.SetDataStart(dataStart_);
  seeking_.dataStart = dataStart_;
  root->StreamType = type;
  const bool timestamps = !IsElementaryInput(type);
  root->TimestampsUsable = timestamps ? 1 : 0;
  root->TimeSource = timestamps ? NTS_PTS : NTS_NONE;

  {
    NavAnalyzeStream analysis(&parser_);
    r = analysis.Analyze(root, source.GetAvailable(), settings);
    if (SPL::Failed(r)) return r;
    analysedLength_ = source.GetAvailable();
    r = analysis.ScanAll(root, analysedLength_, settings);
    if (SPL::Failed(r)) return r;
  }

  root->Analysed = 1;
  root->UpdateBaseTimes();
  const std::vector<SRProgram*> programs = root->GetPrograms();
  if (!programs.empty()) host_->SetBaseTime(programs.front()->BaseTime);

  root->CalculateBitrate(source.GetLength() - dataStart_, settings);
  PublishBitRate(root->Bitrate);
  // The application's duration fixes the bit rate. The wrapper is not active yet, so the rate comes from
  // the length just analysed.
  if (SeekCallbacks* callbacks = root->GetSeeking()) {
    const int64_t duration = callbacks->GetDuration();
    if (duration != TIME_NONE) SetDuration(duration, true);
  }
  seeking_.frameDuration = root->GetFrameDuration();

  if (bitRate_ == 0) return SPL::rc::kFail;
  active_ = true;
  ready_ = true;
  parser_.Activate(false);
  return SPL::rc::kOk;
}

void NavManager::Reset() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  parser_.Clear();
  index_.Reset();
  ready_ = false;
  externalDuration_ = false;
  dataStart_ = 0;
  seeking_.dataStart = 0;
  segment_.startPosition = segment_.stopPosition = TIME_NONE;
  segment_.startTime = segment_.stopTime = TIME_NONE;
}

SPL::Result NavManager::Active() {
  {
    // A duration query on another thread may be reading through the parser's buffer (a growing input).
    std::lock_guard<std::recursive_mutex> guard(lock_);
    parser_.Activate(true);
  }
  const int64_t start = segment_.startTime == TIME_NONE ? 0 : segment_.startTime;
  seeking_.ReapplyStart(start);
  return SPL::rc::kOk;
}

NavSeekPosition NavManager::MakePosition(int64_t value) const {
  NavSeekPosition position;
  position.Set(KindOf(seeking_.GetTimeFormat()), value);
  position.Complete(static_cast<int32_t>(seeking_.frameDuration), static_cast<int32_t>(bitRate_), dataStart_);
  return position;
}

SPL::Result NavManager::SetPositions(int64_t start, int64_t stop, double rate) {
  try {
    return Reposition(start, stop, rate);
  } catch (...) {
    // A search allocates throughout; cut short, it has rewritten the streams' seek results as a failed
    // search does, so the record no longer describes them.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    segment_.startPosition = TIME_NONE;
    return SPL::ResultOfCaughtException();
  }
}

SPL::Result NavManager::Reposition(int64_t start, int64_t stop, double rate) {
  const NavSeekPosition s = MakePosition(start);
  const NavSeekPosition e = MakePosition(stop);
  int64_t duration = TIME_NONE;
  if (seeking_.GetDuration(&duration) != SPL::rc::kOk) duration = TIME_NONE;
  const NavSeekPosition d = MakePosition(duration);

  if (s.time > GetDuration()) return SPL::rc::kInvalidArg;

  bool stopGiven = stop != TIME_NONE && stop != start;
  // A stop within three frames of the end counts as no stop.
  if (d.time != TIME_NONE && e.time != TIME_NONE) {
    const int64_t gap = WrapSub(d.time, e.time);
    if (gap > -3 * int64_t{seeking_.frameDuration} && gap < 3 * int64_t{seeking_.frameDuration}) {
      stopGiven = false;
    }
  }

  int64_t startPosition = 0;
  int64_t stopPosition = NavSegment::kOpenStop;
  const bool scanOff = ScanDisabled(Settings());
  {
    // The search, the streams' results, the record and the generation change in one hold of the lock: the
    // end of a pass can never see this seek's results under the generation of the pass it interrupts.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Only a search that succeeded is on record, and reverse play always searches afresh: its reverse
    // steps have moved the calculators on since the record was made.
    const bool repeat = segment_.startPosition != TIME_NONE && segment_.startTime == s.time &&
                        segment_.stopTime == e.time && segment_.rate == rate && rate >= 0.0;
    SPL::Result result = SPL::rc::kOk;
    if (repeat) {
      startPosition = segment_.startPosition;
      stopPosition = segment_.stopPosition;
    } else if (!scanOff) {
      result = Search(s, e, rate, &startPosition, &stopPosition);
    } else {
      startPosition = s.bytePosition;
    }
    if (SPL::Failed(result)) {
      // The failed search has rewritten the streams' seek results, so the last record no longer describes
      // them: whatever comes next searches again.
      segment_.startPosition = TIME_NONE;
      return result;
    }
    // Without the scan no search writes the streams' results, so every request writes them itself, stop
    // included: no earlier request (a repeated one's stop above all) may outlive it.
    if (scanOff) Registry()->ResetStreamTimes();
    if (stopGiven) {
      for (SRStream* stream : Registry()->GetStreams()) stream->SegmentStopTime = WrapSub(e.time, s.time);
    }
    segment_ = {startPosition, stopPosition, s.time, e.time, rate};
    ++seekGeneration_;
  }

  const SPL::Result moved =
      NavInputHelper::SetPositions(startPosition < 0 ? 0 : startPosition, stopPosition, 1);
  return SPL::Failed(moved) ? moved : SPL::rc::kOk;
}

SPL::Result NavManager::Search(const NavSeekPosition& start, const NavSeekPosition& stop, double rate,
                               int64_t* startPosition, int64_t* stopPosition) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  SRRoot* root = Registry();
  root->ResetStreamTimes();
  SPL::Result r;
  if (index_.HasIndex() == SPL::rc::kOk) {
    r = index_.Seek(start, stop, &parser_);
  } else {
    NavScanerProcessor scan(root, &parser_);
    r = scan.Search(start);
  }
  if (SPL::Failed(r)) return r;
  if (rate < 0.0) {
    // The reverse step runs by scan even with an outside index; the first pass starts where it stepped to.
    NavScanerProcessor scan(root, &parser_);
    r = scan.SearchReverse(start);
    if (SPL::Failed(r)) return r;
    if (index_.HasIndex() == SPL::rc::kOk) {
      if (SRStream* indexed = root->FindStream(index_.GetIndex().GetKey())) {
        index_.FollowReverseScan(indexed->GopStartPosition);
      }
    }
    int64_t stopAt = TIME_NONE;
    r = root->GetStopTime(&stopAt);
    if (SPL::Failed(r)) return r;
    *stopPosition = stopAt;
  }
  return root->GetStartTime(startPosition);
}

SPL::Result NavManager::EndOfStream() {
  // The step and the repositioning it asks for happen in one hold of the lock, so no seek's search comes
  // between them, and the segment commit inside the repositioning gives the next pass this generation.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A pass that a seek interrupted may still reach its end (while the seek flushes, or while it searches):
  // stepping back would start from the seek's fresh results, and the outputs are the seek's now.
  if (passGeneration_ != seekGeneration_) return kNavPassSuperseded;
  if (!(GetRate() < 0.0f)) return SPL::rc::kFalse;
  // A step cut short by the heap fails like any other: the filter then ends the outputs.
  return SPL::Guarded([&] { return StepBack(); });
}

// Under the navigation lock, which EndOfStream holds through the repositioning too.
SPL::Result NavManager::StepBack() {
  SRRoot* root = Registry();
  SPL::Result r;
  if (index_.HasIndex() == SPL::rc::kOk) {
    r = index_.PreviousGop();
    if (r == SPL::rc::kFalse) return SPL::rc::kFalse;
  } else {
    NavScanerProcessor scan(root, &parser_);
    r = scan.PreviousGop();
    if (r == kNavNotFound) return SPL::rc::kFalse;
  }
  if (SPL::Failed(r)) return r;
  int64_t start = TIME_NONE;
  int64_t stop = TIME_NONE;
  r = root->GetStartTime(&start);
  if (r != SPL::rc::kOk) return r;
  r = root->GetStopTime(&stop);
  if (r != SPL::rc::kOk) return r;
  NavInputHelper::SetPositions(start, stop, 0);
  return SPL::rc::kOk;
}

NavSegment NavManager::CommitSegment() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  passGeneration_ = seekGeneration_;
  return segment_;
}

int64_t NavManager::GetDuration() {
  const int64_t available = NavInputHelper::GetAvailableLength();
  const EConfig* settings = Settings();
  SRRoot* root = Registry();
  // A growing input is analysed again as soon as more of it is there than the analysis read, also when it
  // has grown to the whole length it announced before anyone asked.
  if (!ScanDisabled(settings) && available != TIME_NONE &&
      (available != totalLength_ || available != analysedLength_)) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The input has grown: the end is analysed again; its errors leave the previous analysis in force.
    // Cut short by the heap, the analysis and the estimate count as not made: the bit rate stays, and the
    // next query tries again.
    try {
      NavAnalyzeStream analysis(&parser_);
      analysis.AnalyzeEnd(root, available, settings);
      root->CalculateBitrate(available - dataStart_, settings);
      // A rate that the application's duration fixed stays.
      if (!externalDuration_) PublishBitRate(root->Bitrate);
      totalLength_ = available;
      analysedLength_ = available;
    } catch (...) {
    }
  }
  const int64_t external = LoadSetting(settings->ExternalSpecifiedDuration);
  if (external != TIME_NONE) {
    SetDuration(external, false);
  } else if (!externalDuration_) {
    PublishBitRate(root->Bitrate);
  }
  return NavInputHelper::GetDuration();
}

void NavManager::SetDuration(int64_t duration, bool external) {
  if (duration == 0) return;
  externalDuration_ = external;
  if (duration == TIME_NONE) {
    PublishBitRate(Registry()->Bitrate);
    return;
  }
  // Before the wrapper is active (the application's duration at connection) the analysed length stands in
  // for the input's.
  const int64_t length = (active_ ? NavInputHelper::GetTotalLength() : totalLength_) - dataStart_;
  PublishBitRate(static_cast<uint32_t>(WrapMul(length, kBitUnitsPerByteSecond) / duration));
}

void NavManager::SetRate(double rate) {
  rate_.store(static_cast<float>(rate), std::memory_order_relaxed);
  host_->SetRate(rate);
}

}  // namespace DMX
