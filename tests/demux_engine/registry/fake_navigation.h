// A stand-in for navigation's objects of a registry entry: a collection that is only a list of unit times,
// and counters that show when the entry clears and frees it.
#pragma once

#include <memory>
#include <vector>

#include "demux_engine/registry/sr_navigation.h"
#include "demux_engine/seams/seek_callbacks.h"

namespace DMX::test {

// The counters live outside the navigation objects, so a test can still read them after those
// objects are gone.
struct NavigationLog {
  int created = 0;
  int cleared = 0;
  int destroyed = 0;
};

class FakeNavigation : public SRNavigation {
 public:
  // The log is borrowed, not owned. It must be non-null and outlive this object, because the
  // destructor still writes to it.
  FakeNavigation(NavigationLog* log, std::vector<SPL::RefTime> unitTimes)
      : log_(log), unitTimes_(std::move(unitTimes)) {
    ++log_->created;
  }
  ~FakeNavigation() override { ++log_->destroyed; }

  NavCollection* GetCollection() override { return nullptr; }
  NavAnalyzeBase* GetAnalyze() override { return nullptr; }
  NavScanerBase* GetScaner() override { return nullptr; }
  NavScanerCalculator* GetCalculator(bool special) override {
    lastSpecial = special;
    return nullptr;
  }
  IDXStreamBase* GetIndexStream() override { return nullptr; }
  // TIME_NONE entries are skipped without calling the visitor, and the walk ends as soon as the
  // visitor returns false.
  void VisitUnitTimes(SRUnitTimeVisitor& visitor) const override {
    for (SPL::RefTime t : unitTimes_) {
      if (t != SPL::TIME_NONE && !visitor.OnUnitTime(t)) return;
    }
  }
  // Counts calls rather than removed items, so clearing an already empty list still adds one.
  void ClearCollection() override {
    ++log_->cleared;
    unitTimes_.clear();
  }

  bool lastSpecial = false;

 private:
  NavigationLog* log_;
  std::vector<SPL::RefTime> unitTimes_;
};

// Every navigation it creates starts with no unit times and writes to this one log, so counts add
// up over all entries. The factory must therefore outlive the registry that uses it.
class FakeFactory : public SRNavigationFactory {
 public:
  std::unique_ptr<SRNavigation> Create(SRStream&) override {
    return std::make_unique<FakeNavigation>(&log, std::vector<SPL::RefTime>{});
  }
  NavigationLog log;
};

class FakeSeeking : public SeekCallbacks {
 public:
  bool HasPositionCallbacks() const override { return installed; }
  SPL::Result LookupEntry(int64_t, SeekEntryRecord*) override { return SPL::rc::kFalse; }
  int64_t GetDuration() override { return INT64_MAX; }
  bool installed = false;
};

}  // namespace DMX::test
