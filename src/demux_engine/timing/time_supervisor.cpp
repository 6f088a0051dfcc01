#include "demux_engine/timing/time_supervisor.h"

#include <new>

#include "demux_engine/settings/econfig.h"

namespace DMX {
namespace {

using SPL::RefTime;
using SPL::StreamKey;
using SPL::TIME_NONE;

// An anchor from navigation applies to the first mapping only when it lies this close to it.
constexpr RefTime kAnchorWindow = SPL::kUnitsPerSecond;

constexpr bool IsSet(RefTime t) { return t != TIME_NONE; }
constexpr RefTime Distance(RefTime a, RefTime b) { return a > b ? a - b : b - a; }

}  // namespace

// --- TimeSupervisorStream ----------------------------------------------------------------------------------

TimeSupervisorStream::TimeSupervisorStream(TimeSupervisorProgram* program, const StreamKey& key,
                                           const OutputStream* pin, const int64_t* threshold)
    : key_(key), pin_(pin), program_(program), threshold_(threshold) {}

void TimeSupervisorStream::Reset() {
  lastPts_ = TIME_NONE;
  lastClock_ = TIME_NONE;
  anchorPts_ = TIME_NONE;
  anchorOutput_ = TIME_NONE;
  offset_ = 0;
  lastOutput_ = 0;
  rebased_ = true;
}

void TimeSupervisorStream::SetTimes(RefTime anchorPts, RefTime anchorOutput) {
  anchorPts_ = anchorPts;
  anchorOutput_ = anchorOutput;
}

bool TimeSupervisorStream::MapNearOtherStream(RefTime pts, RefTime* out) const {
  const int64_t half = LoadSetting(*threshold_) / 2;
  for (const auto& state : program_->Streams()) {
    if (IsSet(state->lastPts_) && Distance(pts, state->lastPts_) <= half) {
      *out = pts - state->offset_;
      return true;
    }
  }
  return false;
}

RefTime TimeSupervisorStream::PlaceInPeriod(RefTime pts) const {
  return SPL::NearestInClockPeriod(pts, IsSet(lastPts_) ? lastPts_ : program_->LastPts());
}

RefTime TimeSupervisorStream::MapTime(RefTime pts, RefTime clock) {
  if (!IsSet(pts)) return TIME_NONE;
  // Before any jump test, so that a wrap of the 33-bit clock is no jump: a B-picture after the wrap, which
  // the media clock cannot predict, would otherwise rebase onto the last output and the program follow it.
  pts = PlaceInPeriod(pts);
  if (RefTime near = 0; StreamKey::IsSubpicture(key_) && MapNearOtherStream(pts, &near)) return near;

  const int64_t threshold = LoadSetting(*threshold_);
  const int64_t half = threshold / 2;
  rebased_ = false;

  // Inclusive bounds, written as differences so that a huge threshold cannot overflow.
  const bool outOfRange = !IsSet(lastPts_) || lastPts_ - pts > threshold || pts - lastPts_ > threshold;
  if (IsSet(lastClock_) && IsSet(lastPts_) && IsSet(clock)) {
    // The media clock predicts where this PTS should be and where its output belongs.
    const RefTime predictedPts = ptsAtLastClock_ + (clock - lastClock_);
    const RefTime predictedOutput = outputAtLastClock_ + (clock - lastClock_);
    if (outOfRange || Distance(pts, predictedPts) > half) {
      offset_ = pts - predictedOutput;
      rebased_ = true;
    }
  } else if (outOfRange) {
    // The output continues from the last output time; after a reset that is 0.
    offset_ = pts - lastOutput_;
    rebased_ = true;
  }

  // Navigation reads its anchor from the 33-bit clock as it stands; the restart may lie across a wrap.
  if (const RefTime anchor = SPL::NearestInClockPeriod(anchorPts_, pts);
      IsSet(anchor) && IsSet(anchorOutput_) && Distance(anchor, pts) < kAnchorWindow) {
    offset_ = anchor - anchorOutput_;
  }
  anchorPts_ = TIME_NONE;

  lastOutput_ = pts - offset_;
  lastPts_ = pts;
  program_->NoteLastPts(pts);
  if (IsSet(clock)) {
    lastClock_ = clock;
    ptsAtLastClock_ = pts;
    outputAtLastClock_ = lastOutput_;
  }
  return lastOutput_;
}

SPL::RefTime TimeSupervisorStream::FollowOffset() {
  const RefTime output = lastPts_ - offset_;
  if (IsSet(lastClock_) && ptsAtLastClock_ == lastPts_) outputAtLastClock_ = output;
  lastOutput_ = output;
  return output;
}

// --- TimeSupervisorProgram ---------------------------------------------------------------------------------

TimeSupervisorProgram::TimeSupervisorProgram(uint32_t programNumber, const int64_t* threshold)
    : programNumber_(programNumber), threshold_(threshold) {}

SPL::Result TimeSupervisorProgram::AddStream(const StreamKey& key, const OutputStream* pin) {
  if (FindStream(key)) return 1;
  auto state = std::unique_ptr<TimeSupervisorStream>(new (std::nothrow)
                                                         TimeSupervisorStream(this, key, pin, threshold_));
  if (!state) return SPL::rc::kOutOfMemory;
  try {
    streams_.push_back(std::move(state));
  } catch (const std::bad_alloc&) {
    return SPL::rc::kOutOfMemory;
  }
  streams_.back()->Reset();
  return 0;
}

TimeSupervisorStream* TimeSupervisorProgram::FindStream(const StreamKey& key) const {
  for (const auto& state : streams_) {
    if (state->Key() == key) return state.get();
  }
  return nullptr;
}

TimeSupervisorStream* TimeSupervisorProgram::FindStreamByPin(const OutputStream* pin) const {
  for (const auto& state : streams_) {
    if (state->Pin() == pin) return state.get();
  }
  return nullptr;
}

RefTime TimeSupervisorProgram::MapTime(const StreamKey& key, RefTime pts, RefTime clock,
                                       const OutputStream* pin) {
  TimeSupervisorStream* state = FindStreamByPin(pin);
  if (!state) {
    AddStream(key, pin);
    state = FindStreamByPin(pin);
    if (!state) return TIME_NONE;
  }
  const RefTime placed = state->PlaceInPeriod(pts);
  const RefTime out = state->MapTime(placed, clock);
  const int64_t offset = state->Offset();
  AlignStreams();
  // A stream that jumped alone (a hole in the data took more of its timestamps than of the others') is put
  // back on its program's offset: the sample that showed the jump is timed by that offset too, not only the
  // ones after it.
  if (state->Offset() != offset && state->LastPts() == placed) return state->FollowOffset();
  return out;
}

SPL::Result TimeSupervisorProgram::SetStreamTimes(const StreamKey& key, RefTime anchorPts,
                                                  RefTime anchorOutput) {
  TimeSupervisorStream* state = FindStream(key);
  if (!state) return SPL::rc::kFail;
  state->SetTimes(anchorPts, anchorOutput);
  return SPL::rc::kOk;
}

void TimeSupervisorProgram::Reset() {
  lastPts_ = TIME_NONE;
  for (const auto& state : streams_) state->Reset();
}

const TimeSupervisorStream* TimeSupervisorProgram::ChooseReference(RefTime newest) const {
  const int64_t threshold = LoadSetting(*threshold_);
  auto qualifies = [&](const TimeSupervisorStream& s) {
    return !s.Rebased() && IsSet(s.LastPts()) && Distance(newest, s.LastOutput()) <= threshold;
  };
  // Audio first, then video, then anything: audio timestamps are the steadiest of a program.
  for (auto kindMatches :
       {+[](const StreamKey& k) { return StreamKey::IsAudio(k); },
        +[](const StreamKey& k) { return StreamKey::IsVideo(k); }, +[](const StreamKey&) { return true; }}) {
    for (const auto& state : streams_) {
      if (kindMatches(state->Key()) && qualifies(*state)) return state.get();
    }
  }
  return nullptr;
}

void TimeSupervisorProgram::AlignStreams() {
  RefTime newest = 0;
  bool found = false;
  for (const auto& state : streams_) {
    if (state->Rebased() || state->LastOutput() == 0) continue;
    if (!found || state->LastOutput() > newest) newest = state->LastOutput();
    found = true;
  }
  if (!found) return;
  const TimeSupervisorStream* reference = ChooseReference(newest);
  if (!reference) return;
  const int64_t threshold = LoadSetting(*threshold_);
  for (const auto& state : streams_) {
    if (state.get() == reference || state->Key().program != reference->Key().program) continue;
    if (!IsSet(state->LastPts()) || Distance(state->LastPts(), reference->LastPts()) > threshold) continue;
    if (state->Offset() != reference->Offset()) state->TakeOffset(reference->Offset());
  }
}

// --- TimeSupervisorCommon ----------------------------------------------------------------------------------

TimeSupervisorCommon::TimeSupervisorCommon(const int64_t* threshold) : threshold_(threshold) {}

TimeSupervisorProgram* TimeSupervisorCommon::FindProgram(uint32_t programNumber) const {
  for (const auto& program : programs_) {
    if (program->ProgramNumber() == programNumber) return program.get();
  }
  return nullptr;
}

TimeSupervisorProgram* TimeSupervisorCommon::FindProgramByPin(const OutputStream* pin) const {
  for (const auto& program : programs_) {
    if (program->FindStreamByPin(pin)) return program.get();
  }
  return nullptr;
}

SPL::Result TimeSupervisorCommon::AddStream(const StreamKey* key, const OutputStream* pin) {
  TimeSupervisorProgram* program = FindProgram(key->program);
  if (!program) {
    auto created = std::unique_ptr<TimeSupervisorProgram>(
        new (std::nothrow) TimeSupervisorProgram(key->program, threshold_));
    if (!created) return SPL::rc::kFail;
    try {
      programs_.push_back(std::move(created));
    } catch (const std::bad_alloc&) {
      return SPL::rc::kFail;
    }
    program = programs_.back().get();
  }
  return program->AddStream(*key, pin);
}

RefTime TimeSupervisorCommon::MapTime(const StreamKey* key, RefTime pts, RefTime clock,
                                      const OutputStream* pin) {
  if (!IsSet(pts)) return TIME_NONE;
  TimeSupervisorProgram* program = FindProgramByPin(pin);
  if (!program) {
    AddStream(key, pin);
    program = FindProgramByPin(pin);
    if (!program) return TIME_NONE;
  }
  return program->MapTime(*key, pts, clock, pin);
}

void TimeSupervisorCommon::Reset() {
  for (const auto& program : programs_) program->Reset();
}

void TimeSupervisorCommon::Clear() { programs_.clear(); }

SPL::Result TimeSupervisorCommon::SetStreamTimes(const StreamKey* key, const OutputStream* pin,
                                                 RefTime anchorPts, RefTime anchorOutput) {
  // The first segment after connection comes before any mapping: the anchor makes the state, so that every
  // file gets it, not only those whose streams happened to be mapped already.
  if (pin && !FindProgramByPin(pin)) AddStream(key, pin);
  TimeSupervisorProgram* program = FindProgram(key->program);
  return program ? program->SetStreamTimes(*key, anchorPts, anchorOutput) : SPL::rc::kFail;
}

}  // namespace DMX
