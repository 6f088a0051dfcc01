#include "navigation/index/nav_index_processor.h"

#include <algorithm>
#include <mutex>

#include "demux_engine/registry/sr_root.h"
#include "navigation/manager/nav_manager.h"
#include "navigation/seek/nav_arithmetic.h"
#include "navigation/seek/nav_scaner_processor.h"

namespace DMX {
namespace {

// The bit rate from which an index seek derives its request's time and frame: the scan works by the entry's
// byte position alone.
constexpr int32_t kIndexSeekBitRate = 3'000'000;

// The frame type that opens a group of pictures for the seek.
uint32_t KeyTypeOf(const SRStream* stream) {
  return stream->GetKind() == SK_H264 ? kIndexFrameIDR : kIndexFrameI;
}

}  // namespace

SPL::Result NavIndexProcessor::SetIndex(std::unique_ptr<NavIndexSource> index) {
  const bool set = index != nullptr;
  bool installed = false;
  bool held = false;
  SPL::Result refused = SPL::rc::kFail;
  {
    std::lock_guard<std::recursive_mutex> guard(manager_->GetNavigationLock());
    held = index_.HasIndex();
    try {
      installed = index_.SetIndex(std::move(index));
    } catch (...) {
      // Reading the object's entries ran out of memory (or worse): the object is refused.
      refused = SPL::ResultOfCaughtException();
      index_.SetIndex(nullptr);
    }
  }
  if (!installed) {
    // The refused object is not held; an index it replaced is gone too, and with it the rate it implied.
    if (held) manager_->SetDuration(SPL::TIME_NONE, false);
    return refused;
  }
  if (set) {
    manager_->SetDuration(index_.GetDuration(), true);
  } else {
    manager_->SetDuration(SPL::TIME_NONE, false);
  }
  return SPL::rc::kOk;
}

SPL::Result NavIndexProcessor::Seek(const NavSeekPosition& start, const NavSeekPosition& stop,
                                    NavParser* parser) {
  (void)stop;
  SRStream* stream = registry_->FindStream(index_.GetKey());
  if (stream == nullptr) return SPL::rc::kFail;
  const uint32_t keyType = KeyTypeOf(stream);

  NavIndexEntryList nearby;
  std::optional<NavIndexEntry> found;
  if (start.kind == kSeekByFrame) {
    const uint64_t n =
        std::min(static_cast<uint64_t>(std::max<int64_t>(start.frame, 0)), index_.GetLastNumber());
    index_.CollectNearby(index_.FindByNumber(n), &nearby, keyType);
    found = nearby.FindAtOrBeforeNumber(n);
  } else {
    const int64_t t = std::max<int64_t>(std::min(start.time, index_.GetDuration()), 0);
    index_.CollectNearby(index_.FindByTime(t), &nearby, keyType);
    found = nearby.FindAtOrBeforeTime(t);
  }
  if (!found) return SPL::rc::kFail;
  nearby.TrimToKey(*found, keyType);

  NavSeekPosition position;
  position.Set(kSeekByByte, found->position);
  position.Complete(static_cast<int32_t>(stream->GetFrameDuration()), kIndexSeekBitRate);
  NavScanerProcessor scan(registry_, parser);
  const SPL::Result r = scan.Search(position);
  if (SPL::Failed(r)) return r;
  currentGopEntry_ = nearby.front().index;
  firstOffset_ = secondOffset_ = 0;
  return SPL::rc::kOk;
}

void NavIndexProcessor::FollowReverseScan(int64_t gopStart) {
  if (gopStart == SPL::TIME_NONE) return;
  for (uint64_t i = uint64_t{currentGopEntry_} + 1; i-- > 0;) {
    const NavIndexEntry e = index_.GetEntry(i);
    if (e.present && e.frameType == kIndexFrameI && e.position <= gopStart) {
      currentGopEntry_ = e.index;
      return;
    }
  }
}

SPL::Result NavIndexProcessor::PreviousGop() {
  SRStream* stream = registry_->FindStream(index_.GetKey());
  if (stream == nullptr) return SPL::rc::kFail;
  if (currentGopEntry_ == 0) return SPL::rc::kFalse;
  stream->PictureTimes.clear();

  const NavIndexEntry from = index_.GetEntry(currentGopEntry_);
  --currentGopEntry_;
  // Reverse play delimits every stream's groups by "I" entries, H.264 included.
  NavIndexEntryList gop;
  NavIndexEntryList next;
  index_.CollectGopPair(index_.GetEntry(currentGopEntry_), &gop, &next, kIndexFrameI);
  if (gop.empty()) return SPL::rc::kFail;

  stream->SeekStartPosition = stream->GopStartPosition = gop.front().position;
  stream->SeekStopPosition = from.position;
  currentGopEntry_ = gop.front().index;

  // Times run from each group's lowest-numbered picture, shifted so that output time keeps rising from
  // one pass to the next.
  const NavIndexEntry gopFirst = *gop.LowestNumber();
  int64_t largest = 0;
  for (const NavIndexEntry& x : gop) {
    const int64_t r = WrapAdd(WrapSub(x.time, gopFirst.time), firstOffset_);
    stream->PictureTimes.push_back({r, x.position});
    largest = std::max(largest, r);
  }
  if (!next.empty()) {
    const NavIndexEntry nextFirst = *next.LowestNumber();
    for (const NavIndexEntry& x : next) {
      stream->PictureTimes.push_back({WrapAdd(WrapSub(x.time, nextFirst.time), secondOffset_), x.position});
    }
    // One pass plays the group stepped to and the one the last pass began with.
    const NavIndexEntry end = index_.GetEntry(uint64_t{next.back().index} + 1);
    if (end.present) stream->SeekStopPosition = end.position;
  }
  secondOffset_ = firstOffset_;
  firstOffset_ = largest;
  return SPL::rc::kOk;
}

}  // namespace DMX
