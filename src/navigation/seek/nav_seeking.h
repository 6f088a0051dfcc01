// The seeking state that the filter answers IMediaSeeking and IMediaPosition with on every output pin:
// start, stop, duration and rate in the application's current time format, the capabilities, and the
// positioning rules of the platform's source-seeking classes. Every position change goes to the navigation
// manager (NavSeekingManager::SetPositions). The filter's COM object wraps one of these and maps the
// platform's format ids and flags onto it; the manager owns it. The state is guarded by the seeking lock,
// taken around each step and never while the manager searches or analyses: a downstream filter asks for
// the stop position on its streaming thread (at end of stream), and that must not wait for a thread that
// waits for the stream.
#pragma once

#include <cstdint>

#include "navigation/seams/nav_lock.h"
#include "navigation/seek/nav_seek_format.h"
#include "stream_parsing/core/result_codes.h"

namespace DMX {

// What the seeking object asks of the navigation manager.
class NavSeekingManager {
 public:
  // After a successful connection-time analysis.
  virtual bool IsReady() const = 0;
  // Media time; may re-analyse a growing input.
  virtual int64_t GetDuration() = 0;
  // start and stop in the seeking object's current format.
  virtual SPL::Result SetPositions(int64_t start, int64_t stop, double rate) = 0;
  // Media time of the start of the last positioning.
  virtual int64_t GetCurrentTime() = 0;
  virtual int64_t GetAvailableLength() = 0;
  virtual uint32_t GetBitRate() const = 0;
  // The playback rate the data path reads.
  virtual float GetRate() const = 0;
  // Stores the rate and hands it to every output.
  virtual void SetRate(double rate) = 0;

 protected:
  ~NavSeekingManager() = default;
};

// The positioning flags of a SetPositions call; the values are those of the platform's AM_SEEKING_ flags.
namespace seeking {
inline constexpr uint32_t kNoPositioning = 0x0;
inline constexpr uint32_t kAbsolutePositioning = 0x1;
inline constexpr uint32_t kRelativePositioning = 0x2;
inline constexpr uint32_t kIncrementalPositioning = 0x3;
inline constexpr uint32_t kPositioningBitsMask = 0x3;
inline constexpr uint32_t kSeekToKeyFrame = 0x4;
inline constexpr uint32_t kReturnTime = 0x8;
inline constexpr uint32_t kSegment = 0x10;
inline constexpr uint32_t kNoFlush = 0x20;

// Absolute, forwards, backwards, current position, stop position, duration, play backwards; no segments.
inline constexpr uint32_t kCapabilities = 0x7F;
// The platform's seeking classes start with half the largest 64-bit value as duration and stop.
inline constexpr int64_t kOpenEnd = 0x3FFFFFFFFFFFFFFF;
}  // namespace seeking

class NavSeeking : public NavSeekFormat {
 public:
  NavSeeking(NavSeekingManager* manager, NavLock* lock) : manager_(manager), lock_(lock) {}

  // IMediaSeeking, in portable terms. The getters that need the analysis answer kFalse, writing nothing,
  // until the manager is ready.
  static uint32_t GetCapabilities() { return seeking::kCapabilities; }
  static bool CheckCapabilities(uint32_t requested) { return (requested & ~seeking::kCapabilities) == 0; }
  // Start, stop and duration follow the format; an unsupported one changes nothing.
  SPL::Result ChangeTimeFormat(NavTimeFormat format);
  SPL::Result GetDuration(int64_t* duration);
  SPL::Result GetStopPosition(int64_t* stop);
  SPL::Result GetCurrentPosition(int64_t* current);
  SPL::Result SetPositions(int64_t* current, uint32_t currentFlags, int64_t* stop, uint32_t stopFlags);
  void GetPositions(int64_t* current, int64_t* stop) const;
  // The time format, read under the lock.
  NavTimeFormat CurrentTimeFormat() const;
  void GetAvailable(int64_t* earliest, int64_t* latest);
  // Rate 0 and NaN are refused; a rate whose seek fails is taken back.
  SPL::Result SetRate(double rate);
  double GetRate() const { return manager_->GetRate(); }

  // IMediaPosition, times in seconds.
  SPL::Result GetDurationSeconds(double* seconds);
  SPL::Result GetCurrentPositionSeconds(double* seconds);
  SPL::Result GetStopTimeSeconds(double* seconds);
  SPL::Result PutCurrentPositionSeconds(double seconds);
  SPL::Result PutStopTimeSeconds(double seconds);

  // Seeks to the media time start again with the current stop and rate, whatever the current format (the
  // manager's re-seek when streaming starts).
  SPL::Result ReapplyStart(int64_t start);

  // Re-reads the manager's duration; a stop left at the old end follows the new one. kFalse while the
  // manager is not ready.
  SPL::Result UpdateDuration();

  // Under the lock; what the manager's search compares with.
  int64_t GetStartValue() const { return start_; }
  int64_t GetStopValue() const { return stop_; }
  double GetSeekingRate() const { return seekingRate_; }

 private:
  // The platform's positioning rules, then the seek; a refused position is taken back.
  SPL::Result SetPositionsCore(const int64_t* current, uint32_t currentFlags, const int64_t* stop,
                               uint32_t stopFlags);
  // Runs the seek for the current start, stop and rate.
  SPL::Result ChangeStart();
  // Seconds to media time in the current format; false for a value that no 64-bit time holds.
  bool SecondsToFormat(double seconds, int64_t* value) const;

  NavSeekingManager* manager_;
  NavLock* lock_;
  int64_t duration_ = seeking::kOpenEnd;
  int64_t start_ = 0;
  int64_t stop_ = seeking::kOpenEnd;
  double seekingRate_ = 1.0;
};

}  // namespace DMX
