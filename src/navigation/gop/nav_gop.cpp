/*
 * Keeps the pictures of a GOP in two views: the list, in the order they were added, owns them, and
 * a map by display order points to the same objects. AddPicture and Clear change both views
 * together, and lookups by order, rank or time go through the map. Times are laid out from one
 * anchored picture by summing durations in both directions. The dependency rules walk the list
 * backwards instead, because they ask what was decoded earlier.
 */
#include "navigation/gop/nav_gop.h"

#include <iterator>
#include <memory>

namespace DMX {
namespace {

// Times and positions add as wrapping 64-bit two's complement, like every sum of the calculators.
SPL::RefTime WrapAdd(SPL::RefTime a, int64_t b) {
  // Signed overflow would be undefined, so the sum is formed unsigned. A negative b still
  // subtracts: -40 turns into 2^64 - 40, and 100 plus that wraps to 60.
  return static_cast<SPL::RefTime>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

}  // namespace

NavGopBase& NavGopBase::operator=(const NavGopBase& other) {
  // Clear would otherwise delete the very pictures about to be cloned.
  if (&other == this) return *this;
  Clear();
  // Adding clones one by one rebuilds the map and the order range from each picture's present
  // display order, not from the keys of the other map. A picture that cannot be cloned is left
  // out.
  for (const NavPictureBase* picture : other) {
    if (NavPictureBase* copy = picture->Clone()) AddPicture(copy);
  }
  startPosition_ = other.startPosition_;
  endPosition_ = other.endPosition_;
  startKey_ = other.startKey_;
  endKey_ = other.endKey_;
  startTime_ = other.startTime_;
  endTime_ = other.endTime_;
  timeCode_ = other.timeCode_;
  timeCodeEnd_ = other.timeCodeEnd_;
  return *this;
}

void NavGopBase::AddPicture(NavPictureBase* picture) {
  // Owned from here on, also when the list or the map cannot grow: then the GOP stays as it was.
  std::unique_ptr<NavPictureBase> owned(picture);
  const int32_t order = owned->GetDisplayOrder();
  // The first picture with a given order wins; a later one is deleted on return, so callers must
  // not touch a picture after handing it over.
  if (Find(order)) return;
  const auto slot = byOrder_.emplace(order, owned.get()).first;
  try {
    push_back(owned.get());
  } catch (...) {
    // Takes the map entry back, since it would point to a picture that is deleted as the exception
    // leaves.
    byOrder_.erase(slot);
    throw;
  }
  static_cast<void>(owned.release());  // the list owns it now
  if (size() == 1) {
    minOrder_ = maxOrder_ = order;
  } else if (order < minOrder_) {
    minOrder_ = order;
  } else if (order > maxOrder_) {
    maxOrder_ = order;
  }
}

bool NavGopBase::DependsOnPreviousGop(const NavPictureBase*) const { return false; }

SPL::Result NavGopBase::Reset() {
  startPosition_ = endPosition_ = startKey_ = endKey_ = startTime_ = endTime_ = SPL::TIME_NONE;
  Clear();
  minOrder_ = maxOrder_ = 0;
  timeCode_ = timeCodeEnd_ = SPL::TIME_NONE;
  return SPL::rc::kOk;
}

// Deletes through the list only, as the map's pointers are the same objects. Positions, times and
// the order range stay, and Reset is what puts those back.
void NavGopBase::Clear() {
  for (NavPictureBase* picture : *this) delete picture;
  clear();
  byOrder_.clear();
}

NavPictureBase* NavGopBase::Find(int32_t order) const {
  const auto it = byOrder_.find(order);
  return it == byOrder_.end() ? nullptr : it->second;
}

NavPictureBase* NavGopBase::FirstInDisplayOrder() const {
  return byOrder_.empty() ? nullptr : byOrder_.begin()->second;
}

NavPictureBase* NavGopBase::LastInDisplayOrder() const {
  return byOrder_.empty() ? nullptr : byOrder_.rbegin()->second;
}

NavPictureBase* NavGopBase::AtDisplayRank(uint32_t rank) const {
  // A rank counts pictures and is not a display order: with orders 5, 7 and 9, rank 1 gives the
  // picture of order 7. The lookup steps through the map, so its cost grows with the rank.
  if (rank >= byOrder_.size()) return nullptr;
  return std::next(byOrder_.begin(), rank)->second;
}

void NavGopBase::GetTimes(SPL::RefTime* start, SPL::RefTime* end) const {
  if (start) *start = startTime_;
  if (end) *end = endTime_;
}

// The picture at start gets t, later ones follow by adding durations, and earlier ones are reached
// by subtracting their own duration from the time of the next. With durations of 40 and the second
// of three pictures at 100, the third gets 140 and the first 60. In a map that is not empty, start
// must point to a picture, because the backward pass reads it at once.
void NavGopBase::TimeAlongDisplayOrder(NavPicturesByOrder::const_iterator start, SPL::RefTime t,
                                       SPL::RefTime NavPictureBase::*field, const NavPicturesByOrder& map) {
  for (auto it = start; it != map.end(); ++it) {
    it->second->*field = t;
    t = WrapAdd(t, it->second->duration);
  }
  for (auto it = start; it != map.begin();) {
    const SPL::RefTime next = it->second->*field;
    --it;
    it->second->*field = WrapAdd(next, -int64_t{it->second->duration});
  }
}

void NavGopBase::SetTimes(SPL::RefTime anchor) {
  auto start = byOrder_.begin();
  // Without an anchor, the first picture in display order that has a time supplies it; if none
  // has, nothing changes. A given anchor goes to the first picture in display order. Either way
  // the times of the other pictures are overwritten.
  if (anchor == SPL::TIME_NONE) {
    while (start != byOrder_.end() && start->second->time == SPL::TIME_NONE) ++start;
    if (start == byOrder_.end()) return;
    anchor = start->second->time;
  }
  if (start == byOrder_.end()) return;
  TimeAlongDisplayOrder(start, anchor, &NavPictureBase::time, byOrder_);
  if (const NavPictureBase* first = Find(minOrder_)) startTime_ = first->time;
  if (const NavPictureBase* last = Find(maxOrder_)) {
    // The end is where the last picture stops being shown, not where it starts: a last picture at
    // 140 that lasts 40 gives 180.
    endTime_ = WrapAdd(last->time, last->duration);
  }
}

void NavGopBase::SetRelativeTimes(int32_t order, SPL::RefTime t) {
  if (byOrder_.empty()) return;
  // Takes the picture of that order or the next one present: with orders 0, 2 and 4, asking for 3
  // anchors the picture of order 4. Past the last order, the first picture is the anchor.
  auto start = byOrder_.lower_bound(order);
  if (start == byOrder_.end()) start = byOrder_.begin();
  TimeAlongDisplayOrder(start, t, &NavPictureBase::relativeTime, byOrder_);
}

NavPictureBase* NavGopBase::FindByTime(SPL::RefTime t) const {
  for (const auto& [order, picture] : byOrder_) {
    // The start is included and the end is not, so a time where two pictures meet belongs to the
    // later one. A picture at 1000 lasting 400 covers 1000 to 1399.
    if (picture->time <= t && WrapAdd(picture->time, picture->duration) > t) return picture;
  }
  return nullptr;
}

namespace {

// The pictures decoded before p, latest first: the walk that both dependency rules make.
template <class Picture, class Visit>
void ForEachEarlier(const NavGopBase& gop, const NavPictureBase* p, Visit visit) {
  // The walk starts at the last picture and ignores everything until it meets p itself, compared
  // by address. If p is not in this GOP, visit is never called.
  bool met = false;
  for (int32_t i = gop.GetCount() - 1; i >= 0; --i) {
    const NavPictureBase* picture = gop.At(static_cast<uint32_t>(i));
    if (picture == p) {
      met = true;
      continue;
    }
    if (!met) continue;
    const auto* typed = dynamic_cast<const Picture*>(picture);
    if (typed && !visit(*typed)) return;
  }
}

}  // namespace

// A B picture refers to the two reference pictures around it in display order (ISO/IEC 13818-2, 7.6.3);
// with fewer than two I or P pictures decoded before it in this GOP, one of them lies in the GOP before.
bool NavGopMpeg::DependsOnPreviousGop(const NavPictureBase* p) const {
  const auto* picture = dynamic_cast<const NavPictureMpeg*>(p);
  // The cast also yields null for a null p, so that case, a picture of another codec and any
  // picture other than B all count as independent.
  if (!picture || picture->pictureType != static_cast<uint32_t>(SPL_VES::PictureType::kB)) return false;
  int references = 0;
  ForEachEarlier<NavPictureMpeg>(*this, p, [&](const NavPictureMpeg& earlier) {
    references += earlier.pictureType == static_cast<uint32_t>(SPL_VES::PictureType::kI) ||
                  earlier.pictureType == static_cast<uint32_t>(SPL_VES::PictureType::kP);
    return true;
  });
  return references < 2;
}

// An IDR picture empties the reference buffers (ISO/IEC 14496-10, 8.2.5.1), so nothing after it refers
// to the GOP before.
bool NavGopH264::DependsOnPreviousGop(const NavPictureBase* p) const {
  const auto* picture = dynamic_cast<const NavPictureH264*>(p);
  if (!picture || !SPL_H264::H264HdrSlice::IsBSlice(*picture)) return false;
  int references = 0;
  bool idr = false;
  ForEachEarlier<NavPictureH264>(*this, p, [&](const NavPictureH264& earlier) {
    // Tested before counting, since an IDR picture settles the answer however few references were
    // found: in IDR B, the B picture is independent with a count of zero. Returning false ends the
    // walk.
    if (SPL_H264::H264HdrSlice::IsIDR(earlier)) {
      idr = true;
      return false;
    }
    references += SPL_H264::H264HdrSlice::IsIntra(earlier) || SPL_H264::H264HdrSlice::IsPSlice(earlier);
    return true;
  });
  return !idr && references < 2;
}

}  // namespace DMX
