// The outside index at work: while the application has handed one over, every seek is narrowed by it to the
// key picture at or before the target and the seek scan runs from that entry's byte position, and every
// reverse-play step goes back one group of pictures by its "I" entries. The navigation manager embeds one;
// the filter's IIndexConfig edge installs and clears the index through it.
#pragma once

#include <cstdint>
#include <memory>

#include "navigation/calculators/nav_seek_position.h"
#include "navigation/index/nav_index.h"
#include "stream_parsing/core/result_codes.h"

namespace DMX {

class NavManager;
class NavParser;
class SRRoot;

class NavIndexProcessor {
 public:
  NavIndexProcessor(SRRoot* registry, NavManager* manager) : manager_(manager), registry_(registry) {}
  NavIndexProcessor(const NavIndexProcessor&) = delete;
  NavIndexProcessor& operator=(const NavIndexProcessor&) = delete;
  virtual ~NavIndexProcessor() = default;

  // Installs the index (null clears it) under the navigation lock, then hands its duration to the manager
  // (the analysed duration comes back when it is cleared). kFail when the object fails a stream-key query,
  // kOutOfMemory when reading it ran out of memory; it is then not held, and the filter is left without an
  // index.
  SPL::Result SetIndex(std::unique_ptr<NavIndexSource> index);
  // kOk while an index is held, kFalse otherwise.
  SPL::Result HasIndex() const { return index_.HasIndex() ? SPL::rc::kOk : SPL::rc::kFalse; }
  // Drops the index object (disconnection).
  void Reset() { index_.Release(); }

  // The seek of a search while an index is set: the scan runs from the key entry at or before the target.
  // The stop is not used.
  SPL::Result Seek(const NavSeekPosition& start, const NavSeekPosition& stop, NavParser* parser);
  // One group of pictures back: kOk with the indexed stream's seek result describing it, kFalse when the
  // current group is the index's first, kFail when no stream matches the index or no group can be formed.
  SPL::Result PreviousGop();

  // After the first step of a reverse seek, which the scan made: the current group becomes the one that
  // step found (the key entry at or before gopStart), so that the index's first step goes on from there
  // instead of playing that group a second time.
  void FollowReverseScan(int64_t gopStart);

  const NavIndex& GetIndex() const { return index_; }

 private:
  NavManager* manager_;
  NavIndex index_;
  SRRoot* registry_;
  uint32_t currentGopEntry_ = 0;  // the entry that opens the group the last seek or step started from
  int64_t firstOffset_ = 0;       // added to the picture times of the group stepped to ...
  int64_t secondOffset_ = 0;      // ... and of the group after it
};

}  // namespace DMX
