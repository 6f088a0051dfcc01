// A group of pictures as a seek calculator works with it: the pictures in decode order (the order the
// collector added them), found by display order, timed along the display order, and asked whether they
// need the GOP before. A short-lived object of one calculator call; it owns its pictures.
#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include "navigation/gop/nav_picture.h"
#include "stream_parsing/core/media_time.h"
#include "stream_parsing/core/result_codes.h"

namespace DMX {

using NavPictureSequence = std::deque<NavPictureBase*>;
using NavPicturesByOrder = std::map<int32_t, NavPictureBase*>;

class NavGopBase : private NavPictureSequence {
 public:
  NavGopBase() = default;
  NavGopBase(const NavGopBase& other) : NavPictureSequence() { *this = other; }
  // Deep: every picture is cloned (one that cannot be is left out), then positions and times are copied.
  NavGopBase& operator=(const NavGopBase& other);
  virtual ~NavGopBase() { Clear(); }

  // Takes ownership in every case: a picture whose display order is present already is deleted.
  virtual void AddPicture(NavPictureBase* picture);
  // Whether the picture cannot be decoded without the GOP before this one.
  virtual bool DependsOnPreviousGop(const NavPictureBase* picture) const;

  SPL::Result Reset();
  void Clear();

  // Decode order.
  int32_t GetCount() const { return static_cast<int32_t>(size()); }
  NavPictureBase* At(uint32_t index) const { return index < size() ? (*this)[index] : nullptr; }
  using NavPictureSequence::begin;
  using NavPictureSequence::end;

  // Display order. The first and last pictures come from the ordered map, so that negative orders (the
  // leading pictures of an open H.264 GOP) and orders above 16 bits (MPEG-4 ticks) are found too.
  NavPictureBase* Find(int32_t order) const;
  int32_t GetMinOrder() const { return minOrder_; }
  int32_t GetMaxOrder() const { return maxOrder_; }
  NavPictureBase* FirstInDisplayOrder() const;
  NavPictureBase* LastInDisplayOrder() const;
  // The picture that is rank-th in display order (0 the first), or null. Display orders need not be
  // consecutive (H.264 counts by 2, MPEG-4 in clock ticks), so a frame offset into the GOP is a rank.
  NavPictureBase* AtDisplayRank(uint32_t rank) const;
  const NavPicturesByOrder& ByDisplayOrder() const { return byOrder_; }

  void SetStartPosition(int64_t position) { startPosition_ = position; }
  int64_t GetStartPosition() const { return startPosition_; }
  void SetEndPosition(int64_t position) { endPosition_ = position; }
  int64_t GetEndPosition() const { return endPosition_; }
  void GetTimes(SPL::RefTime* start, SPL::RefTime* end) const;
  // The keys of the GOP's first unit and of the first unit after it (TIME_NONE at the end of the
  // collection): where the GOP begins and ends to the byte, inside the packets its positions name.
  void SetKeys(int64_t start, int64_t end) {
    startKey_ = start;
    endKey_ = end;
  }
  int64_t GetStartKey() const { return startKey_; }
  int64_t GetEndKey() const { return endKey_; }

  // Times along the display order from anchor for the first picture; with TIME_NONE, from the first
  // picture in display order that has a time of its own (nothing changes when none has).
  void SetTimes(SPL::RefTime anchor);
  // Relative times along the display order such that the first picture at or after order gets t.
  void SetRelativeTimes(int32_t order, SPL::RefTime t);
  // The picture displayed at t: its time at or before t and its end after it.
  NavPictureBase* FindByTime(SPL::RefTime t) const;

  // The time code of the GOP header among the GOP's units (MPEG-1/2 only), and that time code plus the
  // durations of the pictures after it; TIME_NONE without a GOP header.
  SPL::RefTime GetTimeCode() const { return timeCode_; }
  SPL::RefTime GetTimeCodeEnd() const { return timeCodeEnd_; }
  void SetTimeCode(SPL::RefTime start, SPL::RefTime end) {
    timeCode_ = start;
    timeCodeEnd_ = end;
  }

 private:
  // Steps 2 and 3 of the timing: from start forward adding durations, then backward subtracting them.
  static void TimeAlongDisplayOrder(NavPicturesByOrder::const_iterator start, SPL::RefTime t,
                                    SPL::RefTime NavPictureBase::*field, const NavPicturesByOrder& map);

  int64_t startPosition_ = SPL::TIME_NONE;
  int64_t endPosition_ = SPL::TIME_NONE;
  int64_t startKey_ = SPL::TIME_NONE;
  int64_t endKey_ = SPL::TIME_NONE;
  SPL::RefTime startTime_ = SPL::TIME_NONE;
  SPL::RefTime endTime_ = SPL::TIME_NONE;
  int32_t minOrder_ = 0;
  int32_t maxOrder_ = 0;
  NavPicturesByOrder byOrder_;
  SPL::RefTime timeCode_ = SPL::TIME_NONE;
  SPL::RefTime timeCodeEnd_ = SPL::TIME_NONE;
};

// MPEG-1/2: a B picture needs the previous GOP unless two I or P pictures precede it in this GOP.
class NavGopMpeg final : public NavGopBase {
 public:
  bool DependsOnPreviousGop(const NavPictureBase* picture) const override;
};

// H.264: a B picture needs the previous GOP unless an IDR picture or two intra or P pictures precede it.
class NavGopH264 final : public NavGopBase {
 public:
  bool DependsOnPreviousGop(const NavPictureBase* picture) const override;
};

// These start at an intra picture that nothing before it refers past.
class NavGopMPEG4 final : public NavGopBase {};
class NavGopH263 final : public NavGopBase {};
class NavGopVC1 final : public NavGopBase {};

}  // namespace DMX
