/*
 * Runs a seek as nested loops: a calculator names a byte range, the parser moves there and reads
 * chunk by chunk, and the calculator is asked again until it wants no further range. Search works
 * on all registry streams and PreviousGop on the video streams; both subscribe the scanners and go
 * through SearchCore, which scans the lead and passes its anchor to the followers. All listed
 * scanners stay subscribed throughout, so one stream's scan feeds the others too. The registry's
 * TimeSource is shared state: a change restarts the lead scan, and a fall-back made here is undone
 * at the end.
 */
#include "navigation/seek/nav_scaner_processor.h"

#include <algorithm>

#include "demux_engine/registry/sr_root.h"
#include "navigation/calculators/nav_scaner_calculator.h"
#include "navigation/collection/nav_collection.h"
#include "navigation/parser/nav_parser.h"
#include "navigation/scanners/nav_scaner_base.h"
#include "navigation/seek/nav_arithmetic.h"

namespace DMX {
namespace {

using SPL::TIME_NONE;

// An attempt of the lead scan ended because the registry's time source changed under it.
constexpr SPL::Result kRestart = 2;
// The time source only falls (timestamps, then byte positions), so a search needs few attempts; the bound
// ends a search whose calculators keep changing it.
constexpr int kMaxAttempts = 4;

// Subscribes the streams' scanners to the parser for the lifetime of the object.
class Subscription {
 public:
  Subscription(NavParser* parser, const NavScanerProcessor::StreamList& streams)
      : parser_(parser), streams_(streams) {
    for (SRStream* s : streams_) {
      if (NavScanerBase* scanner = s->GetNavScaner()) parser_->Subscribe(scanner);
    }
  }
  ~Subscription() {
    for (SRStream* s : streams_) {
      if (NavScanerBase* scanner = s->GetNavScaner()) parser_->Unsubscribe(scanner);
    }
  }
  // A copy would unsubscribe the same scanners a second time.
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

 private:
  NavParser* parser_;
  // Held by reference, so the list must outlive this object; both callers declare their list
  // before the subscription.
  const NavScanerProcessor::StreamList& streams_;
};

// A stream without navigation objects finishes every request, as the bare calculator does.
SPL::Result Calculate(SRStream* s, int64_t* start, int64_t* stop) {
  *start = TIME_NONE;
  *stop = 0;
  NavScanerCalculator* c = s->GetNavCalculator();
  return c ? c->Calculate(start, stop) : SPL::Result{kCalcFinished};
}

SPL::Result CalculateFrom(SRStream* s, int64_t* start, int64_t* stop, int64_t leadPosition,
                          SPL::RefTime leadTime) {
  *start = TIME_NONE;
  *stop = 0;
  NavScanerCalculator* c = s->GetNavCalculator();
  return c ? c->CalculateFrom(start, stop, leadPosition, leadTime) : SPL::Result{kCalcFinished};
}

// The measure of progress for RepeatGuard: a unit added to any listed stream's collection changes
// the sum, not only one added to the stream being searched.
size_t TotalUnits(const NavScanerProcessor::StreamList& streams) {
  size_t units = 0;
  for (const SRStream* s : streams) {
    if (const NavCollection* c = s->GetCollection()) units += c->size();
  }
  return units;
}

}  // namespace

// Remembers every range proposed at the current unit count, so alternating proposals are caught as
// well as immediate repeats. With 5 units throughout, 0-1000, 1000-2000, 0-1000 makes the third
// call return true; had the count risen to 6 before it, the list would be cleared and the call
// would return false.
bool NavScanerProcessor::RepeatGuard::IsRepeat(int64_t start, int64_t stop) {
  const size_t units = TotalUnits(streams_);
  if (units != units_) {
    units_ = units;
    proposed_.clear();
  }
  const bool seen = std::any_of(proposed_.begin(), proposed_.end(),
                                [&](const Range& r) { return r.start == start && r.stop == stop; });
  if (!seen) proposed_.push_back({start, stop});
  return seen;
}

bool NavScanerProcessor::IsVideo(const SRStream* stream) {
  switch (stream->GetEntryClass()) {
    case SREntryClass::kVES:
    case SREntryClass::kH264:
    case SREntryClass::kMPEG4:
    case SREntryClass::kH263:
    case SREntryClass::kVC1:
      return true;
    default:
      return false;
  }
}

// The first video stream in list order wins. An empty list gives nullptr, which SearchCore turns
// into kFail, so PreviousGop without any video stream fails that way and not with kNavNotFound.
SRStream* NavScanerProcessor::SelectLeadStream(const StreamList& streams) {
  const auto video = std::find_if(streams.begin(), streams.end(), IsVideo);
  if (video != streams.end()) return *video;
  return streams.empty() ? nullptr : streams.front();
}

NavScanerProcessor::StreamList NavScanerProcessor::CollectOtherStreams(const StreamList& streams,
                                                                       const SRStream* lead) {
  StreamList others;
  for (SRStream* s : streams) {
    if (s != lead) others.push_back(s);
  }
  return others;
}

SPL::Result NavScanerProcessor::Search(const NavSeekPosition& target) {
  // The mutex is recursive because SearchReverse holds it across its calls to Search and
  // PreviousGop, which lock it again; no other operation can come between the two.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const auto applyTimestampSetting = [this] {
    if (registry_->NavigateByTimestamps && registry_->TimestampsUsable) registry_->TimeSource = NTS_PTS;
  };
  // Must come before searchTimeSource_ is taken, so that a fall-back later returns to the raised
  // source.
  applyTimestampSetting();
  // PreviousGop leaves this mode at 1, so a search that follows it has to clear it before any
  // calculator runs.
  registry_->PreviousGopMode = 0;
  searchTimeSource_ = registry_->TimeSource;
  fellBack_ = false;
  const StreamList streams = registry_->GetStreams();
  SPL::Result r;
  try {
    Subscription subscription(parser_, streams);
    r = SearchCore(target, streams);
  } catch (...) {
    EndFallBack();
    throw;
  }
  EndFallBack();
  if (SPL::Failed(r)) return r;
  // EndFallBack undoes only the loop's own fall-back. If the source was lowered elsewhere during
  // the search, this raises it again, provided timestamps still count as usable; a failed search
  // skips it.
  applyTimestampSetting();
  return SPL::rc::kOk;
}

SPL::Result NavScanerProcessor::SearchReverse(const NavSeekPosition& target) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const SPL::Result r = Search(target);
  if (SPL::Failed(r)) return r;
  for (SRStream* s : registry_->GetStreams()) {
    if (NavScanerCalculator* c = s->GetNavCalculator()) c->Reset();
  }
  return PreviousGop();
}

SPL::Result NavScanerProcessor::PreviousGop() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  registry_->PreviousGopMode = 1;
  StreamList videos;
  for (SRStream* s : registry_->GetStreams()) {
    if (IsVideo(s)) videos.push_back(s);
  }
  searchTimeSource_ = registry_->TimeSource;
  fellBack_ = false;
  SPL::Result r;
  try {
    Subscription subscription(parser_, videos);
    // The step goes back from each stream's last group of pictures; the position carries no target.
    r = SearchCore(NavSeekPosition(), videos);
  } catch (...) {
    EndFallBack();
    throw;
  }
  EndFallBack();
  return SPL::Failed(r) ? r : SPL::rc::kOk;
}

// Acts only while the source is still the NTS_NONE that the fall-back set; any other value written
// since then is kept. A search begun under NTS_PTS that fell back thus ends under NTS_PTS.
void NavScanerProcessor::EndFallBack() {
  if (fellBack_ && registry_->TimeSource == NTS_NONE) registry_->TimeSource = searchTimeSource_;
}

SPL::Result NavScanerProcessor::SearchCore(const NavSeekPosition& target, const StreamList& streams) {
  SRStream* lead = SelectLeadStream(streams);
  if (lead == nullptr) return SPL::rc::kFail;
  SPL::Result r = ScanLeadStream(target, streams, lead);
  if (r != SPL::rc::kOk) return r;
  // The anchor is read only after the lead scan succeeded, as it is that scan's result.
  const int64_t leadPosition = lead->AnchorPosition;
  const SRProgram* program = lead->GetProgram();
  const SPL::RefTime baseTime = program ? program->BaseTime : TIME_NONE;
  // Followers get the lead's time relative to its program's BaseTime: an anchor of 900 with a base
  // of 200 gives 700.
  const SPL::RefTime leadTime = WrapSub(lead->AnchorTime, baseTime);
  return ScanFollowerStreams(streams, CollectOtherStreams(streams, lead), leadPosition, leadTime);
}

SPL::Result NavScanerProcessor::ScanLeadStream(const NavSeekPosition& target, const StreamList& streams,
                                               SRStream* lead) {
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    const SPL::Result r = ScanLeadAttempt(target, streams, lead);
    if (r != kRestart) return r;
  }
  // Reached when every attempt asked for a restart; kRestart itself does not leave this method.
  return SPL::rc::kFail;
}

SPL::Result NavScanerProcessor::ScanLeadAttempt(const NavSeekPosition& target, const StreamList& streams,
                                                SRStream* lead) {
  // Followers' calculators are initialised here too, since ScanFollower only asks them for ranges.
  // Each restart therefore prepares all of them afresh.
  for (SRStream* s : streams) {
    if (NavScanerCalculator* c = s->GetNavCalculator()) c->Init(target);
  }
  const uint32_t attemptSource = registry_->TimeSource;
  RepeatGuard repeats(streams);
  bool finished = false;
  for (;;) {
    int64_t start = TIME_NONE;
    int64_t stop = 0;
    SPL::Result r = Calculate(lead, &start, &stop);
    // A calculator that cannot work with timestamps makes the search fall back to byte positions. That no
    // earlier group of pictures exists is an answer, not a failure of the timestamps; nor is running out of
    // memory.
    if (SPL::Failed(r) && attemptSource == NTS_PTS && r != kNavNotFound && r != SPL::rc::kOutOfMemory) {
      registry_->TimeSource = NTS_NONE;
      fellBack_ = true;
      return kRestart;
    }
    // Tested before the result is used: an answer worked out while the source changed is dropped,
    // whether it succeeded or not.
    if (registry_->TimeSource != attemptSource) return kRestart;
    if (SPL::Failed(r)) return r;
    if (r != kCalcScanRange) return SPL::rc::kOk;
    if (repeats.IsRepeat(start, stop)) return SPL::rc::kFail;

    r = BeginRange(streams, &start);
    if (SPL::Failed(r)) return r;
    int64_t markFrom = start;
    for (;;) {
      r = parser_->ReadChunk();
      if (SPL::Failed(r)) return r;
      if (registry_->TimeSource != attemptSource) return kRestart;
      // The rest is still marked below and the calculator asked once more; if it proposes the same
      // range with no new units, the repeat guard ends the search with kFail.
      if (r != SPL::rc::kOk) break;  // the input has ended
      int64_t first = TIME_NONE;
      int64_t last = TIME_NONE;
      GetScannedExtent(streams, &first, &last);
      int64_t reached = parser_->GetPosition();
      // A header position is preferred to the parser's position, and only a header beyond stop
      // ends the range here. While no header has been found, passing stop does not trigger this
      // exit.
      if (last != TIME_NONE) {
        reached = last;
        if (reached > stop) break;
      }
      MarkScanned(streams, markFrom, reached);
      // After a mark from 0 to 500 the next begins at 499. If reading has not advanced, markFrom
      // stays, so it never moves backwards.
      if (markFrom < reached) markFrom = reached - 1;  // consecutive marks overlap by one byte
      int64_t start2 = TIME_NONE;
      int64_t stop2 = 0;
      r = Calculate(lead, &start2, &stop2);
      if (SPL::Failed(r)) return r;
      if (r != kCalcScanRange) {
        finished = true;
        break;
      }
      // Clamped as BeginRange clamps start, so the two compare alike. With start 1000, stop 9000
      // and reached 4000, a new start of 3500 reads on, while 5000 leaves the loop and the
      // calculator is asked again for a range to seek to.
      start2 = std::max<int64_t>(start2, 0);
      // A range that goes on where reading already is is read on without a seek.
      if (!(start2 >= start && start2 <= stop && start2 <= reached)) break;
    }
    // Covers the whole range whichever way the inner loop was left; the exits at the end of input
    // and past stop come before the mark inside the loop.
    MarkScanned(streams, start, ReachedOrPosition(streams));
    // A finished calculator is not asked again: in a reverse step it would go back one more group.
    if (finished) return registry_->TimeSource != attemptSource ? kRestart : SPL::rc::kOk;
  }
}

SPL::Result NavScanerProcessor::ScanFollowerStreams(const StreamList& streams, const StreamList& followers,
                                                    int64_t leadPosition, SPL::RefTime leadTime) {
  // Followers run one after another in list order, and the first failure ends the search, leaving
  // later ones unasked.
  for (SRStream* follower : followers) {
    const SPL::Result r = ScanFollower(streams, follower, leadPosition, leadTime);
    if (r != SPL::rc::kOk) return r;
  }
  return SPL::rc::kOk;
}

// Works like the lead's loop but asks with the lead's anchor and does not watch the time source.
// It takes the full stream list because every subscribed scanner must learn of each seek and mark,
// not just this follower's.
SPL::Result NavScanerProcessor::ScanFollower(const StreamList& streams, SRStream* follower,
                                             int64_t leadPosition, SPL::RefTime leadTime) {
  RepeatGuard repeats(streams);
  bool finished = false;
  for (;;) {
    int64_t start = TIME_NONE;
    int64_t stop = 0;
    SPL::Result r = CalculateFrom(follower, &start, &stop, leadPosition, leadTime);
    if (SPL::Failed(r)) return r;
    if (r != kCalcScanRange) return SPL::rc::kOk;
    if (repeats.IsRepeat(start, stop)) return SPL::rc::kFail;

    r = BeginRange(streams, &start);
    if (SPL::Failed(r)) return r;
    int64_t markFrom = start;
    for (;;) {
      r = parser_->ReadChunk();
      if (SPL::Failed(r)) return r;
      if (r != SPL::rc::kOk) break;
      int64_t first = TIME_NONE;
      int64_t reached = TIME_NONE;
      GetScannedExtent(streams, &first, &reached);
      if (reached != TIME_NONE && reached > stop) break;
      int64_t start2 = TIME_NONE;
      int64_t stop2 = 0;
      r = CalculateFrom(follower, &start2, &stop2, leadPosition, leadTime);
      if (SPL::Failed(r)) return r;
      if (r != kCalcScanRange) {
        finished = true;
        break;
      }
      start2 = std::max<int64_t>(start2, 0);
      // Stricter than the lead's test: a changed stop also ends the reading, so going from 9000 to
      // 12000 starts a new range even if the new start was already read.
      if (start2 < start || start2 > stop || start2 > reached || stop2 != stop) break;
      if (reached == TIME_NONE) reached = parser_->GetPosition();
      MarkScanned(streams, markFrom, reached);
      if (markFrom < reached) markFrom = reached - 1;
    }
    // Also marks the last chunk when the loop was left before the mark inside it.
    MarkScanned(streams, start, ReachedOrPosition(streams));
    if (finished) return SPL::rc::kOk;
  }
}

SPL::Result NavScanerProcessor::BeginRange(const StreamList& streams, int64_t* start) {
  *start = std::max<int64_t>(*start, 0);
  // The clamped value goes back to the caller, so a proposed start of -5 is sought, marked and
  // compared as 0. Scanners are told only once the seek has succeeded.
  const SPL::Result r = parser_->Seek(*start);
  if (SPL::Failed(r)) return r;
  for (SRStream* s : streams) {
    if (NavScanerBase* scanner = s->GetNavScaner()) scanner->MarkScanStart(*start);
  }
  return SPL::rc::kOk;
}

int64_t NavScanerProcessor::ReachedOrPosition(const StreamList& streams) const {
  int64_t first = TIME_NONE;
  int64_t last = TIME_NONE;
  GetScannedExtent(streams, &first, &last);
  return last != TIME_NONE ? last : parser_->GetPosition();
}

void NavScanerProcessor::GetScannedExtent(const StreamList& streams, int64_t* first, int64_t* last) {
  *first = TIME_NONE;
  *last = TIME_NONE;
  for (SRStream* s : streams) {
    NavScanerBase* scanner = s->GetNavScaner();
    if (scanner == nullptr) continue;
    int64_t f = TIME_NONE;
    int64_t l = TIME_NONE;
    scanner->GetScannedExtent(&f, &l);
    // Builds the union over all scanners: extents 100-400 and 250-900 give 100-900. TIME_NONE
    // means no position, so it is tested before each comparison; if no scanner has an extent, both
    // results stay TIME_NONE.
    if (f != TIME_NONE && (*first == TIME_NONE || f < *first)) *first = f;
    if (l != TIME_NONE && (*last == TIME_NONE || l > *last)) *last = l;
  }
}

void NavScanerProcessor::MarkScanned(const StreamList& streams, int64_t from, int64_t to) {
  for (SRStream* s : streams) {
    // Scanners that found nothing are told as well, since they were subscribed to the same
    // reading.
    if (NavScanerBase* scanner = s->GetNavScaner()) scanner->MarkScanned(from, to);
  }
}

}  // namespace DMX
