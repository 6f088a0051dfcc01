#include "demux_engine/registry/sr_root.h"

#include <cmath>
#include <limits>
#include <new>

namespace DMX {

namespace {

// A system stream's estimate is raised by a tenth for the multiplex overhead.
constexpr double kMultiplexOverhead = 1.1;
// The clock's rate replaces the estimate when they agree this closely.
constexpr double kClockAgreement = 0.1;
// Bits per byte times 100-ns units per second.
constexpr int64_t kBitsPer100nsScale = 8 * SPL::kUnitsPerSecond;

}  // namespace

void SRRoot::Clear() {
  programs_.clear();
  ResetSummary();
}

void SRRoot::ResetSummary() {
  // NavigateByTimestamps is left alone: it mirrors a setting, which a new connection does not change.
  TimestampsUsable = 0;
  VideoRateFlag = 0;
  Analysed = 0;
  StreamType = ST_UNKNOWN;
  Duration = 0.0;
  Bitrate = 0;
  TimeSource = NTS_PTS;
  PreviousGopMode = 0;
  DataStart = 0;
}

void SRRoot::AddStream(std::unique_ptr<SRStream> stream) {
  if (!stream) return;
  SRProgram* program = FindProgram(stream->GetKey().program);
  if (!program) {
    // Without memory for a new program the entry is not added; it dies here and nothing is reported.
    try {
      programs_.push_back(std::make_unique<SRProgram>(stream->GetKey().program, this));
    } catch (const std::bad_alloc&) {
      return;
    }
    program = programs_.back().get();
  }
  SRStream* entry = stream.get();
  program->AddStream(std::move(stream));
  // The creator has copied its headers into the entry by now; navigation builds its objects over them.
  if (factory_ && !entry->GetNavigation()) entry->AttachNavigation(factory_->Create(*entry));
}

SRProgram* SRRoot::FindProgram(uint32_t programNumber) const {
  for (const auto& p : programs_) {
    if (p->GetProgramNumber() == programNumber) return p.get();
  }
  return nullptr;
}

std::vector<SRStream*> SRRoot::GetStreams() const {
  std::vector<SRStream*> list;
  for (const auto& p : programs_) {
    for (const auto& s : p->Streams()) list.push_back(s.get());
  }
  return list;
}

std::vector<SRProgram*> SRRoot::GetPrograms() const {
  std::vector<SRProgram*> list;
  list.reserve(programs_.size());
  for (const auto& p : programs_) list.push_back(p.get());
  return list;
}

SRStream* SRRoot::FindStream(const SPL::StreamKey& key) const {
  for (const auto& p : programs_) {
    if (SRStream* s = p->FindStream(key)) return s;
  }
  return nullptr;
}

void SRRoot::UpdateBaseTimes() {
  for (const auto& p : programs_) p->UpdateBaseTime();
}

SPL::Result SRRoot::GetStartTime(int64_t* position) const {
  *position = SPL::TIME_NONE;
  for (const SRStream* s : GetStreams()) {
    if (s->SeekStartPosition == SPL::TIME_NONE) continue;
    if (*position == SPL::TIME_NONE || s->SeekStartPosition < *position) *position = s->SeekStartPosition;
  }
  return *position == SPL::TIME_NONE ? SPL::rc::kFail : SPL::rc::kOk;
}

SPL::Result SRRoot::GetStopTime(int64_t* position) const {
  *position = SPL::TIME_NONE;
  for (const SRStream* s : GetStreams()) {
    if (s->SeekStopPosition == SPL::TIME_NONE) continue;
    if (*position == SPL::TIME_NONE || s->SeekStopPosition > *position) *position = s->SeekStopPosition;
  }
  return *position == SPL::TIME_NONE ? SPL::rc::kFail : SPL::rc::kOk;
}

void SRRoot::ResetStreamTimes() {
  for (SRStream* s : GetStreams()) s->ResetTimes();
}

uint32_t SRRoot::GetFrameDuration() const {
  for (const SRStream* s : GetStreams()) {
    if (const uint32_t d = s->GetFrameDuration()) return d;
  }
  return kDefaultFrameDuration;
}

SRRoot::Estimate SRRoot::SumDeclaredRates() const {
  Estimate e;
  for (const SRStream* s : GetStreams()) {
    // A rate that was not given adds nothing, and leaves the sum short of the input's real rate.
    if (IsRateGiven(s->DeclaredBitrate)) e.sum += s->DeclaredBitrate;  // 32-bit unsigned, as stored
    if (!s->DeclaredByStream || !IsRateGiven(s->DeclaredBitrate)) e.complete = false;
  }
  return e;
}

namespace {

// bytes over a span of 100-ns units, in bit/s; 0 when either is not positive.
int64_t RateOver(int64_t bytes, int64_t time) {
  if (bytes <= 0 || time <= 0) return 0;
  int64_t bits = 0;
  if (!__builtin_mul_overflow(bytes, kBitsPer100nsScale, &bits)) return bits / time;
  return int64_t(double(bytes) * double(kBitsPer100nsScale) / double(time));
}

}  // namespace

int64_t SRRoot::ClockRate(int64_t totalBytes, bool* jumped) const {
  *jumped = false;
  for (const auto& p : programs_) {
    if (!p->FirstClock.IsValid()) continue;
    // The span of the program's own presentation times, over the whole input, is the truest measure: the
    // system clock also counts the multiplexer's lead before the first presentation.
    int64_t firstPts = SPL::TIME_NONE;
    int64_t lastPts = SPL::TIME_NONE;
    for (const auto& s : p->Streams()) {
      if (s->TimestampJump) *jumped = true;
      if (s->FirstTimestamp == SPL::TIME_NONE || s->LastTimestamp == SPL::TIME_NONE) continue;
      if (firstPts == SPL::TIME_NONE || s->FirstTimestamp < firstPts) firstPts = s->FirstTimestamp;
      if (lastPts == SPL::TIME_NONE || s->LastTimestamp > lastPts) lastPts = s->LastTimestamp;
    }
    int64_t span = 0;
    if (!*jumped && firstPts != SPL::TIME_NONE && !__builtin_sub_overflow(lastPts, firstPts, &span) &&
        span > 0) {
      if (const int64_t rate = RateOver(totalBytes, span)) return rate;
    }
    const SPL::PairTimePosition& first = p->FirstClock;
    const SPL::PairTimePosition& last = p->LastClock;
    // The last clock reference lies in the period of the 33-bit clock nearest the first: a wrap between
    // them is no clock running back.
    const int64_t lastTime = SPL::NearestInClockPeriod(last.time, first.time);
    if (!last.IsValid() || lastTime <= first.time) return 0;
    int64_t bytes = 0;
    int64_t time = 0;
    if (__builtin_sub_overflow(last.position, first.position, &bytes) ||
        __builtin_sub_overflow(lastTime, first.time, &time)) {
      return 0;
    }
    return RateOver(bytes, time);
  }
  return 0;
}

void SRRoot::CalculateBitrate(int64_t totalBytes, const EConfig* settings) {
  for (SRStream* s : GetStreams()) s->UpdateRate(totalBytes, settings->InitMode);
  if (!settings->DisableNavigationInitScan && Bitrate != 0) return;

  const Estimate estimate = SumDeclaredRates();
  Bitrate = estimate.sum;
  if (StreamType == ST_PROGRAM || StreamType == ST_TRANSPORT) {
    Bitrate = TruncateRate(double(estimate.sum) * kMultiplexOverhead);
  }

  bool jumped = false;
  const int64_t measured = ClockRate(totalBytes, &jumped);
  if (measured <= 0) return;
  // A sum that holds guesses is no check on the clock: a positive clock span without jumps then stands on
  // its own.
  if ((!estimate.complete && !jumped) ||
      std::fabs(double(Bitrate) / double(measured) - 1.0) < kClockAgreement) {
    Bitrate = uint32_t(uint64_t(measured));
  }
}

}  // namespace DMX
