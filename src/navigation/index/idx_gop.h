// The group of pictures an index stream gathers until the next GOP begins: the pictures in the order they
// were added (decode order), found by number, timed along the number order and ranked by it. It owns its
// pictures.
#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include "navigation/index/idx_picture.h"
#include "stream_parsing/core/media_time.h"
#include "stream_parsing/core/result_codes.h"

namespace DMX {

class GOPBase {
 public:
  GOPBase() = default;
  GOPBase(const GOPBase&) = delete;
  GOPBase& operator=(const GOPBase&) = delete;
  virtual ~GOPBase() { Clear(); }

  // Takes ownership in every case: a picture whose number is present already is deleted.
  virtual void AddPicture(PictureBase* picture);

  SPL::Result Reset();
  void Clear();

  PictureBase* Find(int32_t number) const;
  // Decode order.
  PictureBase* At(uint32_t index) const { return index < pictures_.size() ? pictures_[index] : nullptr; }
  int32_t GetCount() const { return static_cast<int32_t>(pictures_.size()); }
  int32_t GetMinOrder() const { return minNumber_; }
  int32_t GetMaxOrder() const { return maxNumber_; }
  PictureBase* LastInDisplayOrder() const;

  // Along the number order from the first picture at or after number (the first picture when none is):
  // that picture gets t, later ones t plus the durations before them, earlier ones t less theirs. Returns
  // the time after the last picture.
  SPL::RefTime SetRelativeTimes(int32_t number, SPL::RefTime t);
  // Each picture's index becomes its rank in number order.
  void Renumber();

  int64_t startPosition = SPL::TIME_NONE;
  int64_t endPosition = SPL::TIME_NONE;
  SPL::RefTime startTime = SPL::TIME_NONE;
  SPL::RefTime endTime = SPL::TIME_NONE;

 private:
  std::deque<PictureBase*> pictures_;
  std::map<int32_t, PictureBase*> byNumber_;
  int32_t minNumber_ = 0;
  int32_t maxNumber_ = 0;
};

}  // namespace DMX
