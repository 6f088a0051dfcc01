#include "navigation/seek/nav_seeking.h"

#include <cmath>

#include "navigation/seek/nav_arithmetic.h"

namespace DMX {
namespace {

constexpr double kSecondsPerUnit = 1e-7;

}  // namespace

SPL::Result NavSeeking::ChangeTimeFormat(NavTimeFormat format) {
  NavLockGuard guard(*lock_);
  if (!IsFormatSupported(format)) return SPL::rc::kInvalidArg;
  const int64_t start = ToMediaTime(start_);
  const int64_t stop = ToMediaTime(stop_);
  const int64_t duration = ToMediaTime(duration_);
  const SPL::Result result = SetTimeFormat(format);
  start_ = FromMediaTime(start);
  stop_ = FromMediaTime(stop);
  duration_ = FromMediaTime(duration);
  return result;
}

SPL::Result NavSeeking::UpdateDuration() {
  if (!manager_->IsReady()) return SPL::rc::kFalse;
  // The manager may analyse a grown input again: not under the lock, which the streaming threads take.
  const int64_t media = manager_->GetDuration();
  NavLockGuard guard(*lock_);
  const int64_t duration = FromMediaTime(media);
  if (duration != duration_ && stop_ == duration_) stop_ = duration;
  duration_ = duration;
  return SPL::rc::kOk;
}

SPL::Result NavSeeking::GetDuration(int64_t* duration) {
  if (duration == nullptr) return SPL::rc::kPointer;
  if (UpdateDuration() != SPL::rc::kOk) return SPL::rc::kFalse;
  NavLockGuard guard(*lock_);
  *duration = duration_;
  return SPL::rc::kOk;
}

SPL::Result NavSeeking::GetStopPosition(int64_t* stop) {
  if (stop == nullptr) return SPL::rc::kPointer;
  NavLockGuard guard(*lock_);
  if (!manager_->IsReady()) return SPL::rc::kFalse;
  *stop = stop_;
  return SPL::rc::kOk;
}

SPL::Result NavSeeking::GetCurrentPosition(int64_t* current) {
  if (current == nullptr) return SPL::rc::kPointer;
  NavLockGuard guard(*lock_);
  if (!manager_->IsReady()) return SPL::rc::kFalse;
  // The start of the last positioning, not the playback position.
  *current = FromMediaTime(manager_->GetCurrentTime());
  return SPL::rc::kOk;
}

SPL::Result NavSeeking::SetPositions(int64_t* current, uint32_t currentFlags, int64_t* stop,
                                     uint32_t stopFlags) {
  UpdateDuration();
  const SPL::Result result = SetPositionsCore(current, currentFlags & ~seeking::kSeekToKeyFrame, stop,
                                              stopFlags & ~(seeking::kSeekToKeyFrame | seeking::kReturnTime));
  if ((currentFlags & seeking::kReturnTime) != 0 && current != nullptr) *current = ToMediaTime(*current);
  if ((stopFlags & seeking::kReturnTime) != 0 && stop != nullptr) *stop = ToMediaTime(*stop);
  return result;
}

SPL::Result NavSeeking::SetPositionsCore(const int64_t* current, uint32_t currentFlags, const int64_t* stop,
                                         uint32_t stopFlags) {
  if (stopFlags != 0) {
    if (stop == nullptr) return SPL::rc::kPointer;
    if ((stopFlags & ~seeking::kPositioningBitsMask) != 0) return SPL::rc::kInvalidArg;
  }
  const uint32_t currentPositioning = currentFlags & seeking::kPositioningBitsMask;
  if (currentFlags != 0) {
    if (current == nullptr) return SPL::rc::kPointer;
    if (currentPositioning != seeking::kAbsolutePositioning &&
        currentPositioning != seeking::kRelativePositioning) {
      return SPL::rc::kInvalidArg;
    }
  }
  int64_t oldStart = 0;
  int64_t oldStop = 0;
  {
    NavLockGuard guard(*lock_);
    oldStart = start_;
    oldStop = stop_;
    if (currentPositioning == seeking::kAbsolutePositioning) start_ = *current;
    if (currentPositioning == seeking::kRelativePositioning) start_ = WrapAdd(start_, *current);
    switch (stopFlags & seeking::kPositioningBitsMask) {
      case seeking::kAbsolutePositioning:
        stop_ = *stop;
        break;
      case seeking::kRelativePositioning:
        stop_ = WrapAdd(stop_, *stop);
        break;
      case seeking::kIncrementalPositioning:
        stop_ = WrapAdd(start_, *stop);
        break;
      default:
        break;
    }
  }
  // Even a call that moves neither end seeks: the manager answers a repeat from its record.
  const SPL::Result result = ChangeStart();
  if (SPL::Failed(result)) {
    // A refused position does not stay in force.
    NavLockGuard guard(*lock_);
    start_ = oldStart;
    stop_ = oldStop;
  }
  return result;
}

SPL::Result NavSeeking::ReapplyStart(int64_t start) {
  UpdateDuration();
  {
    NavLockGuard guard(*lock_);
    // A start in bytes or frames that is this time stays as it was given: the time converted back can
    // fall a byte short of it (both divisions truncate), and the seek would no longer be the repeat that
    // the manager answers from its record.
    if (ToMediaTime(start_) != start) start_ = FromMediaTime(start);
  }
  return ChangeStart();
}

SPL::Result NavSeeking::ChangeStart() {
  int64_t start = 0;
  int64_t stop = 0;
  double rate = 1.0;
  {
    NavLockGuard guard(*lock_);
    if (start_ > duration_) return SPL::rc::kInvalidArg;
    start = start_;
    stop = stop_;
    rate = seekingRate_;
  }
  // The manager answers for its search; this guard keeps any other manager's exception from the caller too,
  // so that every caller takes its change back as for a refused seek.
  return SPL::Guarded([&] { return manager_->SetPositions(start, stop, rate); });
}

void NavSeeking::GetPositions(int64_t* current, int64_t* stop) const {
  NavLockGuard guard(*lock_);
  if (current != nullptr) *current = start_;
  if (stop != nullptr) *stop = stop_;
}

NavTimeFormat NavSeeking::CurrentTimeFormat() const {
  NavLockGuard guard(*lock_);
  return GetTimeFormat();
}

void NavSeeking::GetAvailable(int64_t* earliest, int64_t* latest) {
  if (earliest != nullptr) *earliest = 0;
  if (latest == nullptr) return;
  *latest = 0;
  const uint32_t rate = manager_->GetBitRate();
  if (rate == 0) return;
  const int64_t length = manager_->GetAvailableLength();
  NavLockGuard guard(*lock_);
  // Time runs from the data start, as the duration's does.
  const double available = static_cast<double>(length > dataStart ? length - dataStart : 0);
  *latest = FromMediaTime(TruncateToInt64(available * 1e7 / (rate * 0.125)));
}

SPL::Result NavSeeking::SetRate(double rate) {
  // A rate of 0 would stop time and divide every output time by 0.
  if (std::isnan(rate) || rate == 0.0) return SPL::rc::kInvalidArg;
  const float oldRate = manager_->GetRate();
  // Handing the rate to the outputs may run out of memory: then the old rate goes to them again, as after a
  // refused seek.
  const SPL::Result handed = SPL::Guarded([&] {
    manager_->SetRate(rate);
    return SPL::rc::kOk;
  });
  if (SPL::Failed(handed)) {
    SPL::Guarded([&] {
      manager_->SetRate(oldRate);
      return SPL::rc::kOk;
    });
    return handed;
  }
  double oldSeekingRate = 1.0;
  {
    NavLockGuard guard(*lock_);
    oldSeekingRate = seekingRate_;
    seekingRate_ = rate;
  }
  const SPL::Result result = ChangeStart();
  if (SPL::Failed(result)) {
    {
      NavLockGuard guard(*lock_);
      seekingRate_ = oldSeekingRate;
    }
    SPL::Guarded([&] {
      manager_->SetRate(oldRate);
      return SPL::rc::kOk;
    });
    return result;
  }
  return SPL::rc::kOk;
}

SPL::Result NavSeeking::GetDurationSeconds(double* seconds) {
  if (seconds == nullptr) return SPL::rc::kPointer;
  if (!manager_->IsReady()) return SPL::rc::kFalse;
  *seconds = static_cast<double>(manager_->GetDuration()) * kSecondsPerUnit;
  return SPL::rc::kOk;
}

SPL::Result NavSeeking::GetCurrentPositionSeconds(double* seconds) {
  if (seconds == nullptr) return SPL::rc::kPointer;
  NavLockGuard guard(*lock_);
  if (!manager_->IsReady()) return SPL::rc::kFalse;
  *seconds = static_cast<double>(manager_->GetCurrentTime()) * kSecondsPerUnit;
  return SPL::rc::kOk;
}

SPL::Result NavSeeking::GetStopTimeSeconds(double* seconds) {
  if (seconds == nullptr) return SPL::rc::kPointer;
  // The duration, whatever stop is set.
  *seconds = static_cast<double>(manager_->GetDuration()) * kSecondsPerUnit;
  return SPL::rc::kOk;
}

bool NavSeeking::SecondsToFormat(double seconds, int64_t* value) const {
  const double units = seconds * 1e7;
  if (std::isnan(units) || std::fabs(units) >= 9.2233720368547758e18) return false;
  *value = FromMediaTime(static_cast<int64_t>(units));
  return true;
}

SPL::Result NavSeeking::PutCurrentPositionSeconds(double seconds) {
  int64_t oldStart = 0;
  {
    NavLockGuard guard(*lock_);
    int64_t start = 0;
    if (!SecondsToFormat(seconds, &start)) return SPL::rc::kInvalidArg;
    oldStart = start_;
    start_ = start;
  }
  const SPL::Result result = ChangeStart();
  if (SPL::Failed(result)) {
    NavLockGuard guard(*lock_);
    start_ = oldStart;
  }
  return result;
}

SPL::Result NavSeeking::PutStopTimeSeconds(double seconds) {
  int64_t oldStop = 0;
  {
    NavLockGuard guard(*lock_);
    int64_t stop = 0;
    if (!SecondsToFormat(seconds, &stop)) return SPL::rc::kInvalidArg;
    oldStop = stop_;
    stop_ = stop;
  }
  const SPL::Result result = ChangeStart();
  if (SPL::Failed(result)) {
    NavLockGuard guard(*lock_);
    stop_ = oldStop;
  }
  return result;
}

}  // namespace DMX
