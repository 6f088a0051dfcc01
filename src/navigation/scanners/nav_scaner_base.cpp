#include "navigation/scanners/nav_scaner_base.h"

namespace DMX {

void NavScanerBase::Reset() {
  contiguous_ = false;
  first_ = last_ = startMarker_ = SPL::TIME_NONE;
}

bool NavScanerBase::Store(int64_t key, std::unique_ptr<NavCollectionUnit> unit) {
  if (!unit) return false;
  try {
    // Over the start marker the flag given is clear, so the marker's own one stays (AddUnit keeps a set
    // flag): the unit is reached from nothing before it, whatever the units after it are reached from.
    collection_->AddUnit(key, std::move(unit), contiguous_ && key != startMarker_);
  } catch (const std::bad_alloc&) {
    return false;  // the collection deleted the unit
  }
  NoteUnit(key);
  return true;
}

bool NavScanerBase::StoreMarker(int64_t position, bool contiguous) {
  std::unique_ptr<NavCollectionUnit> marker(new (std::nothrow)
                                                NavCollectionUnit(position, kUnitScanMarker, SPL::TIME_NONE));
  if (!marker) return false;
  try {
    collection_->AddUnit(position, std::move(marker), contiguous);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void NavScanerBase::RecordPacket(int64_t packetPosition, SPL::RefTime time) {
  Store(packetPosition, std::unique_ptr<NavCollectionUnit>(
                            new (std::nothrow) NavCollectionUnit(packetPosition, kUnitPesPacket, time)));
}

void NavScanerBase::NoteUnit(int64_t key) {
  if (first_ == SPL::TIME_NONE) first_ = key;
  last_ = key;
  contiguous_ = true;
}

SPL::Result NavScanerBase::MarkScanStart(int64_t position) {
  const auto u = collection_->lower_bound(position);
  // A range that starts inside a parsed run (the first unit at or after it was reached from its
  // predecessor, and its packet does not begin before the range) continues that run.
  if (u != collection_->end() && u != collection_->begin() && u->second->position >= position &&
      u->second->contiguous) {
    contiguous_ = true;
    return SPL::rc::kOk;
  }
  if (u != collection_->end() && u->first == position) return SPL::rc::kOk;
  if (!StoreMarker(position, contiguous_)) return SPL::rc::kOutOfMemory;
  startMarker_ = position;
  contiguous_ = true;
  return SPL::rc::kOk;
}

SPL::Result NavScanerBase::MarkScanned(int64_t from, int64_t to) {
  if (from >= to) return SPL::rc::kFalse;
  auto it = collection_->upper_bound(from);
  for (; it != collection_->end() && it->first <= to; ++it) it->second->contiguous = true;
  if (collection_->count(to)) return SPL::rc::kOk;
  return StoreMarker(to, true) ? SPL::rc::kOk : SPL::rc::kOutOfMemory;
}

}  // namespace DMX
