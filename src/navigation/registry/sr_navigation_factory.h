// Navigation's side of the registry seam: the holder of one entry's navigation objects (its header
// collection, analyser, scanner, calculators and index stream) and the factory that builds the holder of an
// entry's syntax once the entry's headers are in place. The host hands the factory to the registry; each
// entry owns its holder.
#pragma once

#include <memory>

#include "demux_engine/registry/sr_navigation.h"

namespace DMX {

class SRNavigationFactoryImpl final : public SRNavigationFactory {
 public:
  // Null when memory is short: the entry then has no navigation objects and constrains no seek.
  std::unique_ptr<SRNavigation> Create(SRStream& owner) override;
};

}  // namespace DMX
