// An index stream: a sink of the navigation parser for one elementary stream that turns its parsed headers
// into index entries, one per audio frame or video picture. Audio frames become entries as they come;
// video pictures are gathered into a GOP first and become entries when the next GOP begins or at Flush,
// since only then are their ranks and times known. Every registry entry embeds one; the bare base makes no
// entries.
#pragma once

#include <cstdint>
#include <vector>

#include "navigation/index/idx_gop.h"
#include "navigation/index/unit_entry.h"
#include "navigation/parser/nav_parser_notify.h"

namespace DMX {

class IDXStreamBase : public NavParserNotify {
 public:
  explicit IDXStreamBase(const SPL::StreamKey* key) : NavParserNotify(key) {}

  // Restarts the time line and the ordinals; a GOP under construction stays and is numbered from 0.
  void Reset() override;

  const std::vector<UnitEntry>& GetEntries() const { return entries_; }
  SPL::RefTime GetRunningTime() const { return runningTime_; }
  int64_t GetUnitCount() const { return unitCount_; }

 protected:
  // The position of the first header of an access unit becomes pending unless one is.
  void NotePending(int64_t position) {
    if (pending_ == SPL::TIME_NONE) pending_ = position;
  }
  // The pending position (none is pending afterwards), or fallback.
  int64_t TakePending(int64_t fallback) {
    const int64_t p = pending_ == SPL::TIME_NONE ? fallback : pending_;
    pending_ = SPL::TIME_NONE;
    return p;
  }

  SPL::RefTime runningTime_ = 0;
  int64_t unitCount_ = 0;
  int64_t pending_ = SPL::TIME_NONE;
  std::vector<UnitEntry> entries_;
};

// The video codecs' common part: the GOP under construction and its hand-over into entries.
class IDXStreamVideo : public IDXStreamBase {
 public:
  using IDXStreamBase::IDXStreamBase;
  // Hands the GOP under construction over.
  virtual void Flush() { HandOver(); }

  // The conversion step of the hand-over: S_FALSE when it stopped at a picture type without a code.
  SPL::Result AddGopEntries(GOPBase& gop);

 protected:
  // The entry type of a picture of this stream's GOP; false when its type has no code, which ends the
  // conversion of its GOP.
  virtual bool EntryTypeOf(const PictureBase& picture, uint32_t* type) const = 0;
  // Times along the number order from the running time; MPEG-4 pictures carry theirs from the VOPs.
  virtual bool TimesFromRunningTime() const { return true; }
  void HandOver();

  GOPBase gop_;
};

}  // namespace DMX
