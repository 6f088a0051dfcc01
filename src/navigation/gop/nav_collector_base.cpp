/*
 * Clears the state, lets each unit dispatch itself back to this visitor, and runs the codec's
 * finishing step last.
 */
#include "navigation/gop/nav_collector_base.h"

namespace DMX {

void NavCollectorBase::Collect(NavCollection& units) {
  ResetState();
  for (auto& [key, unit] : units) unit->Accept(key, this);
  Finish();
}

void NavCollectorBase::Place(NavPictureBase* picture, int64_t key, const NavCollectionUnit& unit) {
  const bool pending = pending_ != SPL::TIME_NONE;
  picture->position = pending ? pending_ : unit.position;
  picture->key = pending ? pendingKey_ : key;
  // Used up here, or the next picture would restart at this one's header.
  DropPending();
  picture->time = unit.time;
}

}  // namespace DMX
