#include "navigation/scanners/nav_scaner_base.h"

namespace DMX {

void NavScanerBase::Reset() {
  contiguous_ = false;
  first_ = last_ = SPL::TIME_NONE;
}

void NavScanerBase::Store(int64_t key, NavCollectionUnit* unit) {
  if (!unit) return;
  collection_->AddUnit(key, unit, contiguous_);
  NoteUnit(key);
}

void NavScanerBase::RecordPacket(int64_t packetPosition, SPL::RefTime time) {
  Store(packetPosition, new (std::nothrow) NavCollectionUnit(packetPosition, kUnitPesPacket, time));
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
  auto* marker = new (std::nothrow) NavCollectionUnit(position, kUnitScanMarker, SPL::TIME_NONE);
  if (!marker) return SPL::rc::kOutOfMemory;
  collection_->AddUnit(position, marker, contiguous_);
  contiguous_ = true;
  return SPL::rc::kOk;
}

SPL::Result NavScanerBase::MarkScanned(int64_t from, int64_t to) {
  if (from >= to) return SPL::rc::kFalse;
  auto it = collection_->upper_bound(from);
  for (; it != collection_->end() && it->first <= to; ++it) it->second->contiguous = true;
  if (collection_->count(to)) return SPL::rc::kOk;
  auto* marker = new (std::nothrow) NavCollectionUnit(to, kUnitScanMarker, SPL::TIME_NONE);
  if (!marker) return SPL::rc::kOutOfMemory;
  collection_->AddUnit(to, marker, true);
  return SPL::rc::kOk;
}

}  // namespace DMX
