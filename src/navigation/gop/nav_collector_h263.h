// Turns the units of one H.263 GOP into pictures: displayed by temporal reference, unwrapped past its
// 8-bit range so that a GOP may span a wrap, lasting the picture clock's period. A local object of one
// calculator call.
#pragma once

#include <cstdint>

#include "navigation/gop/nav_collector_base.h"

namespace DMX {

class NavCollectorH263 final : public NavCollectorBase {
 public:
  explicit NavCollectorH263(NavGopBase* gop) : NavCollectorBase(gop) {}

  void VisitH263Picture(int64_t key, UnitOf<SPL_H263::H263HdrPicture>* unit) override;

 private:
  void ResetState() override;

  int32_t lastReference_ = -1;  // the last temporal reference met, -1 before the first
  int64_t wraps_ = 0;           // 256 for each wrap of the temporal reference so far
};

}  // namespace DMX
