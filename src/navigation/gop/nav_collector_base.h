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
  virtual void ResetState() { pending_ = SPL::TIME_NONE; }
  virtual void Finish() {}

  // A header that opens an access unit: the first of them is where the next picture restarts.
  void NoteAccessUnitStart(const NavCollectionUnit& unit) {
    if (pending_ == SPL::TIME_NONE) pending_ = unit.position;
  }
  void DropPending() { pending_ = SPL::TIME_NONE; }
  // Position and time of a picture made from unit: the pending position (which is used up), else the
  // unit's own packet position.
  void Place(NavPictureBase* picture, const NavCollectionUnit& unit);

  NavGopBase* gop_;

 private:
  int64_t pending_ = SPL::TIME_NONE;
};

}  // namespace DMX
