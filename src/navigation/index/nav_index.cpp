#include "navigation/index/nav_index.h"

#include <algorithm>

namespace DMX {
namespace {

// How many entries from the end SetIndex looks at for the highest number.
constexpr uint32_t kTailEntries = 10;

}  // namespace

bool NavIndex::SetIndex(std::unique_ptr<NavIndexSource> source) {
  source_.reset();
  if (!source) return true;
  source_ = std::move(source);
  uint32_t count = 0;
  source_->GetCount(&count);
  count_ = count;

  // The duration is the time of the highest-numbered entry among the last ten; of equal numbers the one
  // nearer the end wins.
  const NavIndexEntry last = GetEntry(count_ - 1);
  duration_ = last.time;
  lastNumber_ = last.number;
  if (last.present) {
    for (uint32_t back = 2; back <= kTailEntries && back <= count_; ++back) {
      const NavIndexEntry e = GetEntry(count_ - back);
      if (!e.present) break;
      if (e.number > lastNumber_) {
        lastNumber_ = e.number;
        duration_ = e.time;
      }
    }
  }

  // An object that cannot name its stream is refused and not held: seeks through it would follow the key of
  // the index before it.
  SPL::StreamKey key{};
  if (!ReadStreamKey(&key)) {
    source_.reset();
    return false;
  }
  key_ = key;
  return true;
}

bool NavIndex::ReadStreamKey(SPL::StreamKey* key) const {
  bool has = false;
  uint32_t value = 0;
  if (source_->HasPID(&has) != SPL::rc::kOk) return false;
  if (has) {
    if (source_->GetPID(&value) != SPL::rc::kOk) return false;
    key->byPid = 1;
    key->PID = value;
  }
  if (source_->HasProgram(&has) != SPL::rc::kOk) return false;
  if (has) {
    if (source_->GetProgram(&value) != SPL::rc::kOk) return false;
    key->program = value;
  }
  if (source_->HasStreamId(&has) != SPL::rc::kOk) return false;
  if (has) {
    if (source_->GetStreamId(&value) != SPL::rc::kOk) return false;
    key->stream_id = static_cast<uint8_t>(value);
  }
  return true;
}

NavIndexEntry NavIndex::GetEntry(uint64_t index) const {
  NavIndexEntry entry;
  if (!source_ || index >= count_) return entry;
  NavIndexSourceEntry e;
  if (!source_->GetEntry(static_cast<uint32_t>(index), &e)) return entry;
  entry.present = true;
  entry.index = static_cast<uint32_t>(index);
  entry.time = e.time;
  entry.number = e.number;
  entry.position = e.position;
  entry.frameType = ParseIndexFrameType(e.frameType);
  return entry;
}

uint32_t NavIndex::Interpolate(uint64_t target, uint64_t lowKey, uint32_t lowIndex, uint64_t highKey,
                               uint32_t highIndex) {
  if (highKey == lowKey || highIndex <= lowIndex) return lowIndex;
  const uint64_t product = uint64_t{highIndex - lowIndex} * (target - lowKey);
  return static_cast<uint32_t>(lowIndex + product / (highKey - lowKey));
}

// The keys are taken as offsets from the lowest key the search can meet, so that the unsigned interpolation
// sees ordered values; the bounds keep every probe inside [low, high], and a probe budget of the entry count
// ends the search on an index whose keys do not grow with their place.
template <typename KeyOf>
NavIndexEntry NavIndex::Find(uint64_t target, uint64_t highKey, KeyOf keyOf) const {
  if (!source_ || lastNumber_ == 0 || count_ == 0) return NavIndexEntry{};
  // (last number - 1) is the index of the last entry when entries are numbered 1 ... count.
  uint64_t high = std::min<uint64_t>(lastNumber_ - 1, count_ - 1);
  if (high == 0) return NavIndexEntry{};
  uint32_t lowIndex = 0;
  uint64_t lowKey = 0;
  uint32_t highIndex = static_cast<uint32_t>(high);
  uint32_t previous = 0;
  NavIndexEntry a;
  for (uint64_t probes = 0; probes <= count_; ++probes) {
    uint32_t i = Interpolate(target, lowKey, lowIndex, highKey, highIndex);
    i = std::clamp(i, lowIndex, std::max(lowIndex, highIndex));
    a = GetEntry(i);
    const NavIndexEntry b = GetEntry(uint64_t{i} + 1);
    if (!a.present) {
      if (highIndex > 0) --highIndex;
    } else if (!b.present) {
      return a;
    } else if (keyOf(a) > target) {
      highIndex = i;
      highKey = keyOf(a);
    } else if (target <= keyOf(b) || keyOf(a) == target) {
      return a;
    } else {
      lowIndex = i;
      lowKey = keyOf(a);
    }
    if (i == previous) return a;
    previous = i;
  }
  return a;
}

NavIndexEntry NavIndex::FindByTime(int64_t time) const {
  // A time before 0 searches from 0, so that every key the interpolation meets lies at or above its low key.
  const auto nonNegative = [](int64_t t) { return static_cast<uint64_t>(std::max<int64_t>(t, 0)); };
  return Find(nonNegative(time), nonNegative(duration_),
              [&](const NavIndexEntry& e) { return nonNegative(e.time); });
}

NavIndexEntry NavIndex::FindByNumber(uint64_t number) const {
  return Find(number, lastNumber_, [](const NavIndexEntry& e) { return uint64_t{e.number}; });
}

uint32_t NavIndex::CollectNearby(const NavIndexEntry& start, NavIndexEntryList* list,
                                 uint32_t keyType) const {
  bool found = start.frameType == keyType;
  if (start.present) {
    for (uint64_t i = start.index; i-- > 0;) {
      const NavIndexEntry e = GetEntry(i);
      if (!e.present) break;
      list->push_front(e);
      if (e.frameType == keyType) {
        if (found) break;
        found = true;
      }
    }
  }
  uint32_t intra = 0;
  for (uint64_t i = start.index; i < count_; ++i) {
    const NavIndexEntry e = GetEntry(i);
    if (!e.present) break;
    list->push_back(e);
    if (e.frameType == kIndexFrameI && ++intra == 3) break;
  }
  return static_cast<uint32_t>(list->size());
}

uint32_t NavIndex::NextKey(uint32_t from, uint32_t keyType) const {
  if (count_ == 0 || uint64_t{from} + 1 >= count_) return static_cast<uint32_t>(count_);
  for (uint64_t i = uint64_t{from} + 1; i < count_; ++i) {
    if (GetEntry(i).frameType == keyType) return static_cast<uint32_t>(i);
  }
  return static_cast<uint32_t>(count_ - 1);
}

bool NavIndex::CollectGopPair(const NavIndexEntry& entry, NavIndexEntryList* gop, NavIndexEntryList* nextGop,
                              uint32_t keyType) const {
  uint32_t k0 = 0;
  for (uint64_t i = uint64_t{entry.index} + 1; i-- > 0;) {
    if (GetEntry(i).frameType == keyType) {
      k0 = static_cast<uint32_t>(i);
      break;
    }
  }
  const uint32_t k1 = NextKey(k0, keyType);
  const uint32_t k2 = NextKey(k1, keyType);
  const auto collect = [this](uint32_t from, uint32_t to, NavIndexEntryList* list) {
    for (uint64_t i = from; i < to; ++i) {
      const NavIndexEntry e = GetEntry(i);
      if (e.present) list->push_back(e);
    }
  };
  collect(k0, k1, gop);
  collect(k1, k2, nextGop);
  return true;
}

}  // namespace DMX
