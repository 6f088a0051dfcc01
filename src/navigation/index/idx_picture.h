// A picture of an index stream's group of pictures: its presentation time, its time on the stream's time
// line, its duration and position, its rank among the pictures of its GOP, and the number under which the
// GOP keeps it, which is also the order along which the times are assigned. The codec picture holds a
// member-wise copy of its header. The GOP owns its pictures.
#pragma once

#include <cstdint>
#include <new>

#include "stream_parsing/core/media_time.h"

namespace DMX {

class PictureBase {
 public:
  static constexpr int32_t kDefaultDuration = 333'333;

  explicit PictureBase(int32_t number) : number_(number) {}
  virtual ~PictureBase() = default;
  virtual int32_t GetNumber() const { return number_; }
  // A copy of the same class, or null when memory is short; the caller owns it.
  virtual PictureBase* Clone() const = 0;

  // Every field but the number.
  PictureBase& operator=(const PictureBase& other) {
    pts = other.pts;
    time = other.time;
    duration = other.duration;
    position = other.position;
    index = other.index;
    return *this;
  }

  SPL::RefTime pts = SPL::TIME_NONE;
  SPL::RefTime time = SPL::TIME_NONE;
  int32_t duration = kDefaultDuration;
  int64_t position = SPL::TIME_NONE;
  uint32_t index = 0;

 protected:
  PictureBase(const PictureBase&) = default;

 private:
  int32_t number_;
};

template <class Header>
class PictureTemplate final : public PictureBase {
 public:
  PictureTemplate(int32_t number, const Header& h) : PictureBase(number), header(h) {}
  PictureBase* Clone() const override { return new (std::nothrow) PictureTemplate(*this); }

  Header header;

 private:
  PictureTemplate(const PictureTemplate&) = default;
};

}  // namespace DMX
