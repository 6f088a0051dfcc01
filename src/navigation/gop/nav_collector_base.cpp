#include "navigation/gop/nav_collector_base.h"

namespace DMX {

void NavCollectorBase::Collect(NavCollection& units) {
  ResetState();
  for (auto& [key, unit] : units) unit->Accept(key, this);
  Finish();
}

void NavCollectorBase::Place(NavPictureBase* picture, const NavCollectionUnit& unit) {
  picture->position = pending_ != SPL::TIME_NONE ? pending_ : unit.position;
  pending_ = SPL::TIME_NONE;
  picture->time = unit.time;
}

}  // namespace DMX
