/*
 * Holds one stream's times and rates and settles the registry's bit rate and duration from them.
 * The timestamp rate check first walks the collection for backward jumps, then weighs the declared
 * rate against the one the timestamps give, and writes the winner to the root. Program, root and
 * navigation holder may each be null; the accessors then return null and the registry writes are
 * dropped.
 */
#include "demux_engine/registry/sr_stream.h"

#include "demux_engine/registry/sr_program.h"
#include "demux_engine/registry/sr_root.h"

namespace DMX {

SRStream::SRStream(const SPL::StreamKey* key, uint32_t kind) : key_(*key), kind_(kind) { ResetTimes(); }

SRStream::~SRStream() {
  if (navigation_) navigation_->ClearCollection();
}

void SRStream::UpdateRate(int64_t, uint32_t) {}

NavAnalyzeBase* SRStream::GetNavAnalyze() const { return navigation_ ? navigation_->GetAnalyze() : nullptr; }
NavScanerBase* SRStream::GetNavScaner() const { return navigation_ ? navigation_->GetScaner() : nullptr; }
IDXStreamBase* SRStream::GetIndexStream() const {
  return navigation_ ? navigation_->GetIndexStream() : nullptr;
}
NavCollection* SRStream::GetCollection() const {
  return navigation_ ? navigation_->GetCollection() : nullptr;
}

NavScanerCalculator* SRStream::GetNavCalculator() const {
  if (!navigation_) return nullptr;
  const SRRoot* root = GetRoot();
  const SeekCallbacks* seeking = root ? root->GetSeeking() : nullptr;
  // Chosen at every call: the application may install its callbacks at any time.
  const bool special = HasSpecialCalculator() && seeking && seeking->HasPositionCallbacks();
  return navigation_->GetCalculator(special);
}

void SRStream::AttachNavigation(std::unique_ptr<SRNavigation> navigation) {
  // The old holder's units are deleted before the holder itself goes, the same order as in the
  // destructor.
  if (navigation_) navigation_->ClearCollection();
  navigation_ = std::move(navigation);
}

SRRoot* SRStream::GetRoot() const { return program_ ? program_->GetRoot() : nullptr; }

void SRStream::CheckTimestampContinuity() {
  if (!navigation_) return;
  struct Walk final : SRUnitTimeVisitor {
    SPL::RefTime previous = SPL::TIME_NONE;
    bool jumped = false;
    bool OnUnitTime(SPL::RefTime time) override {
      if (time == SPL::TIME_NONE) return true;
      // Units arrive in byte order, so reordered pictures may step back a little. previous follows
      // them down, so each step is measured against its direct predecessor and not against the
      // highest time seen.
      if (previous != SPL::TIME_NONE && time < previous && previous - time > kTimestampJumpBack) {
        jumped = true;
        return false;
      }
      previous = time;
      return true;
    }
  } walk;
  navigation_->VisitUnitTimes(walk);
  if (walk.jumped) TimestampJump = 1;
}

void SRStream::ResetTimes() {
  SeekStartPosition = AnchorPosition = SeekStopPosition = SPL::TIME_NONE;
  AnchorTime = SupervisorTimestamp = SupervisorOutputTime = SPL::TIME_NONE;
  SegmentStopTime = GopStartPosition = SPL::TIME_NONE;
  PictureTimes.clear();
  PreviousGopRepeated = 0;
}

SRStream::Span SRStream::TimestampSpan(int64_t totalBytes) const {
  Span s;
  s.span = SpanOf(FirstTimestamp, LastTimestamp);
  s.rate = SpanRate(totalBytes, s.span);
  s.usable = s.span > 0 && !TimestampJump;
  return s;
}

uint32_t SRStream::SubstituteRate() {
  const uint32_t rate = Bitrate != 0 ? Bitrate : kFallbackVideoRate;
  DeclaredBitrate = rate;
  DeclaredByStream = false;
  return rate;
}

void SRStream::Settle(const RateResult& result) const {
  if (SRRoot* root = GetRoot()) {
    root->Bitrate = result.rate;
    root->Duration = result.duration;
  }
}

void SRStream::SetVideoRateFlag() const {
  if (SRRoot* root = GetRoot()) root->VideoRateFlag = 1;
}

void SRStream::UpdateRateFromTimestamps(int64_t totalBytes) {
  constexpr double kAcceptedDeviation = 10.0;
  // Must run before TimestampSpan, which reads TimestampJump to decide whether the span is usable.
  CheckTimestampContinuity();
  const bool declared = HasStreamDeclaredRate();
  uint32_t rate = DeclaredBitrate;
  if (rate == 0 || rate >= kImplausibleRate) rate = SubstituteRate();
  const Span ts = TimestampSpan(totalBytes);
  const double d = Deviation(ts.rate, rate);
  RateResult result = FromRate(rate, totalBytes);
  // Example with a stream-declared rate of 1,000,000: timestamps giving 5,000,000 make d = 4, so
  // the span wins; 12,000,000 makes d = 11, so the declared rate stays. An exact match gives d = 0
  // and keeps it too. Without a declared rate, a usable span wins whatever d is.
  if ((!declared && ts.usable) || (d > 0.0 && d < kAcceptedDeviation)) result = FromSpan(ts.rate, ts.span);
  SetVideoRateFlag();
  Settle(result);
}

}  // namespace DMX
