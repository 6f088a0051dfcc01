/*
 * Keeps one group of pictures in two views: a deque in decode order, which owns the pictures, and
 * a map by number, which finds and orders them. AddPicture enters a picture in both or in neither,
 * and Clear empties both. The timing and ranking passes walk the map and write into the pictures
 * themselves, so the results can then be read in decode order.
 */
#include "navigation/index/idx_gop.h"

#include <memory>

namespace DMX {
namespace {

// Unsigned arithmetic, so that an overflow wraps instead of being undefined.
SPL::RefTime WrapAdd(SPL::RefTime a, int64_t b) {
  return static_cast<SPL::RefTime>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

}  // namespace

void GOPBase::AddPicture(PictureBase* picture) {
  // Owned from here on, also when the list or the map cannot grow: then the GOP stays as it was.
  std::unique_ptr<PictureBase> owned(picture);
  const int32_t number = owned->GetNumber();
  if (Find(number)) return;
  const auto slot = byNumber_.emplace(number, owned.get()).first;
  // The map has grown already; without the erase it would keep a pointer to the picture that owned
  // is about to delete.
  try {
    pictures_.push_back(owned.get());
  } catch (...) {
    byNumber_.erase(slot);
    throw;
  }
  static_cast<void>(owned.release());  // the list owns it now
  if (pictures_.size() == 1) {
    minNumber_ = maxNumber_ = number;
  } else if (number < minNumber_) {
    minNumber_ = number;
  } else if (number > maxNumber_) {
    maxNumber_ = number;
  }
}

SPL::Result GOPBase::Reset() {
  startPosition = endPosition = startTime = endTime = SPL::TIME_NONE;
  Clear();
  // This matters for an empty GOP only, since the first picture added sets both bounds.
  minNumber_ = maxNumber_ = 0;
  return SPL::rc::kOk;
}

void GOPBase::Clear() {
  for (PictureBase* picture : pictures_) delete picture;
  pictures_.clear();
  byNumber_.clear();
}

PictureBase* GOPBase::Find(int32_t number) const {
  const auto it = byNumber_.find(number);
  return it == byNumber_.end() ? nullptr : it->second;
}

PictureBase* GOPBase::LastInDisplayOrder() const {
  return byNumber_.empty() ? nullptr : byNumber_.rbegin()->second;
}

SPL::RefTime GOPBase::SetRelativeTimes(int32_t number, SPL::RefTime t) {
  if (byNumber_.empty()) return t;
  auto start = byNumber_.lower_bound(number);
  if (start == byNumber_.end()) start = byNumber_.begin();
  for (auto it = start; it != byNumber_.end(); ++it) {
    it->second->time = t;
    t = WrapAdd(t, it->second->duration);
  }
  // A picture ends where its successor begins: if the successor is at 100 and this one lasts 40,
  // it gets 60.
  for (auto it = start; it != byNumber_.begin();) {
    const SPL::RefTime next = it->second->time;
    --it;
    it->second->time = WrapAdd(next, -int64_t{it->second->duration});
  }
  return t;
}

// Pictures numbered 0, 8, 4 in decode order get the ranks 0, 2, 1.
void GOPBase::Renumber() {
  uint32_t rank = 0;
  for (auto& [number, picture] : byNumber_) picture->index = rank++;
}

}  // namespace DMX
