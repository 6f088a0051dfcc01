// What every GOP collector shares: it walks one GOP's units of a collection by double dispatch and hands
// the pictures it makes to the GOP (not owned), each decodable from the packet of the first header of its
// access unit. A local object of one calculator call.
#pragma once

#include <cstdint>

#include "navigation/collection/nav_collection.h"
#include "navigation/collection/nav_collection_visitor.h"
#include "navigation/gop/nav_gop.h"

namespace DMX {

class NavCollectorBase : public NavCollectionVisitor {
 public:
  explicit NavCollectorBase(NavGopBase* gop) : gop_(gop) {}
  NavCollectorBase(const NavCollectorBase&) = delete;
  NavCollectorBase& operator=(const NavCollectorBase&) = delete;

  // Visits the units in key order, then lets the codec finish the GOP.
  void Collect(NavCollection& units);

 protected:
  virtual void ResetState() { DropPending(); }
  virtual void Finish() {}

  // A header that opens an access unit: the first of them is where the next picture restarts.
  void NoteAccessUnitStart(int64_t key, const NavCollectionUnit& unit) {
    if (pending_ != SPL::TIME_NONE) return;
    pending_ = unit.position;
    pendingKey_ = key;
  }
  void DropPending() { pending_ = pendingKey_ = SPL::TIME_NONE; }
  // Position, key and time of a picture made from the unit at key: the pending ones (which are used up),
  // else the unit's own.
  void Place(NavPictureBase* picture, int64_t key, const NavCollectionUnit& unit);

  NavGopBase* gop_;

 private:
  int64_t pending_ = SPL::TIME_NONE;
  int64_t pendingKey_ = SPL::TIME_NONE;
};

}  // namespace DMX
