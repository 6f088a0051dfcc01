// The calculator of a raw audio elementary-stream input. It never asks for a scan: the stream restarts at
// the byte position the request worked out from the time and the bit rate, or at the one the application
// gave. Owned by the stream's navigation objects.
#pragma once

#include "navigation/calculators/nav_scaner_calculator.h"

namespace DMX {

class NavCollection;
class SRStream;

class NavScanerCalculatorAudio : public NavScanerCalculator {
 public:
  // The collection is kept for the family's sake and never read.
  NavScanerCalculatorAudio(SRStream* owner, NavCollection* collection)
      : owner_(owner), collection_(collection) {}

  void Init(const NavSeekPosition& request) override { request_ = request; }
  void Reset() override {}
  SPL::Result Calculate(int64_t* start, int64_t* stop) override;

 private:
  SRStream* owner_;
  [[maybe_unused]] NavCollection* collection_;
  NavSeekPosition request_;
};

}  // namespace DMX
