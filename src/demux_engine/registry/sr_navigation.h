// The navigation objects of one registry entry (collection, analyser, scanner, calculator, index stream) as
// the engine sees them: an abstract holder that navigation implements and its factory creates. The entry
// owns its holder; the engine names the navigation types only as incomplete pointers.
#pragma once

#include <memory>

#include "stream_parsing/core/media_time.h"

namespace DMX {

class NavAnalyzeBase;
class NavScanerBase;
class NavScanerCalculator;
class IDXStreamBase;
class NavCollection;
class SRStream;

// Which registry class an entry is, so that the factory builds the navigation objects of its syntax.
enum class SREntryClass : uint8_t { kAudio, kPES, kVoid, kVES, kH264, kMPEG4, kH263, kVC1 };

// Receives the unit times of a collection in byte-position order; return false to stop the walk.
class SRUnitTimeVisitor {
 public:
  virtual bool OnUnitTime(SPL::RefTime time) = 0;

 protected:
  ~SRUnitTimeVisitor() = default;
};

class SRNavigation {
 public:
  virtual ~SRNavigation() = default;

  virtual NavCollection* GetCollection() = 0;
  virtual NavAnalyzeBase* GetAnalyze() = 0;
  virtual NavScanerBase* GetScaner() = 0;
  // special: the variant over the base that asks the application's position callbacks first. Entries of a
  // syntax that has no such variant return their one calculator either way.
  virtual NavScanerCalculator* GetCalculator(bool special) = 0;
  virtual IDXStreamBase* GetIndexStream() = 0;

  // Every unit of the collection that carries a time, in byte-position order, until the visitor stops.
  virtual void VisitUnitTimes(SRUnitTimeVisitor& visitor) const = 0;
  // Deletes the collection's units (the entry's destructor calls it before the holder goes).
  virtual void ClearCollection() = 0;
};

// Builds the holder of an entry once its headers are in place; the registry calls it when it takes the
// entry (SRRoot::AddStream). Navigation implements it; the host hands it to the registry.
class SRNavigationFactory {
 public:
  virtual ~SRNavigationFactory() = default;
  // Null when memory is short; the entry then has no navigation objects.
  virtual std::unique_ptr<SRNavigation> Create(SRStream& owner) = 0;
};

}  // namespace DMX
