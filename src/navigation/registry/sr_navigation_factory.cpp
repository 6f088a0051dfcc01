/*
 * Builds and holds the navigation objects that belong to one registry stream. Create allocates the
 * holder first, then Build picks the concrete analyser, scanner, calculators and index stream by
 * the stream's entry class. Scanner and codec calculators are given the address of the same
 * collection, which lives inside the holder, so units the scanner stores are in the calculator's
 * reach without copying. The holder keeps ownership, and its getters lend raw pointers that are
 * good only while it lives.
 */
#include "navigation/registry/sr_navigation_factory.h"

#include <new>

#include "demux_engine/registry/sr_stream_audio.h"
#include "demux_engine/registry/sr_stream_video.h"
#include "navigation/analysis/nav_analyze_base.h"
#include "navigation/analysis/nav_analyzers.h"
#include "navigation/calculators/nav_scaner_calculator.h"
#include "navigation/calculators/nav_scaner_calculator_audio.h"
#include "navigation/calculators/nav_scaner_calculator_pes.h"
#include "navigation/calculators/video/nav_scaner_calculator_video_codecs.h"
#include "navigation/calculators/video/nav_scaner_calculator_video_mpeg.h"
#include "navigation/collection/nav_collection.h"
#include "navigation/index/idx_stream_audio.h"
#include "navigation/index/idx_stream_base.h"
#include "navigation/index/idx_stream_h263.h"
#include "navigation/index/idx_stream_h264.h"
#include "navigation/index/idx_stream_mpeg4.h"
#include "navigation/index/idx_stream_vc1.h"
#include "navigation/index/idx_stream_ves.h"
#include "navigation/scanners/nav_scaners.h"

namespace DMX {
namespace {

// The objects of one entry. Every object refers to the collection, which is declared first and so goes
// last; the entry's destructor has emptied it before.
class NavEntryObjects final : public SRNavigation {
 public:
  ~NavEntryObjects() override { collection.Clear(); }

  NavCollection* GetCollection() override { return &collection; }
  NavAnalyzeBase* GetAnalyze() override { return analyze.get(); }
  NavScanerBase* GetScaner() override { return scaner.get(); }
  // The flag is a request, not a guarantee: where Build made no special calculator, as for audio,
  // PES, MPEG-4 and H.263, GetCalculator(true) returns the same object as GetCalculator(false).
  NavScanerCalculator* GetCalculator(bool special) override {
    return special && specialCalculator ? specialCalculator.get() : calculator.get();
  }
  IDXStreamBase* GetIndexStream() override { return index.get(); }
  // Reports the times in collection order and passes over units stored with TIME_NONE, such as
  // markers and parameter sets. The visitor ends the walk by returning false: for units timed
  // none, 500, none, 900 it is called with 500, and with 900 only if the first call returned true.
  void VisitUnitTimes(SRUnitTimeVisitor& visitor) const override {
    for (const auto& [key, unit] : collection) {
      if (unit->time != SPL::TIME_NONE && !visitor.OnUnitTime(unit->time)) return;
    }
  }
  // Removes the units only. The analyser, scanner and calculators stay and still refer to this
  // collection object, and the scanner's own extent and contiguous flag are not reset here.
  void ClearCollection() override { collection.Clear(); }

  // Held by value, and its address is handed out while building, so the holder must stay where it
  // was allocated: moving it would leave the other objects pointing at the old place.
  NavCollection collection;
  std::unique_ptr<NavAnalyzeBase> analyze;
  std::unique_ptr<NavScanerBase> scaner;
  std::unique_ptr<NavScanerCalculator> calculator;
  std::unique_ptr<NavScanerCalculator>
      specialCalculator;  // over the callback-assisted base, where one exists
  std::unique_ptr<IDXStreamBase> index;
};

// The analyser of a syntax derives from its scanner; both record into the entry's collection.
template <class Analyze, class Scaner>
void BuildScanning(NavEntryObjects& o, SRStream& owner) {
  o.analyze = std::make_unique<Analyze>(&owner.GetKey(), &o.collection, &owner);
  o.scaner = std::make_unique<Scaner>(&owner.GetKey(), &o.collection);
}

// The casts below are unchecked, so GetEntryClass must name the stream's real type. Each branch
// sets analyser, scanner, calculator and index; only the special calculator may stay null, since
// GetCalculator has a fallback for that one alone. A new case has to keep to this.
void Build(NavEntryObjects& o, SRStream& owner) {
  const SPL::StreamKey* key = &owner.GetKey();
  NavCollection* c = &o.collection;
  switch (owner.GetEntryClass()) {
    case SREntryClass::kAudio:
      BuildScanning<NavAnalyzeAudio, NavScanerAudio>(o, owner);
      o.calculator = std::make_unique<NavScanerCalculatorAudio>(&owner, c);
      o.index = std::make_unique<IDXStreamAudio>(key);
      break;
    case SREntryClass::kPES:
      BuildScanning<NavAnalyzePES, NavScanerPES>(o, owner);
      o.calculator = std::make_unique<NavScanerCalculatorPES>(&owner, c);
      // Packets are indexed with the same index type as raw audio frames; only the analyser,
      // scanner and calculator differ between the two cases.
      o.index = std::make_unique<IDXStreamAudio>(key);
      break;
    case SREntryClass::kVES: {
      auto& s = static_cast<SRStreamVES&>(owner);
      BuildScanning<NavAnalyzeVES, NavScanerVES>(o, owner);
      // This calculator takes the collection first and the stream second, the reverse of the other
      // codec calculators.
      o.calculator =
          std::make_unique<NavScanerCalculatorVideoMpeg<NavScanerCalculatorVideoBase<NavGopMpeg>>>(c, &s);
      o.specialCalculator =
          std::make_unique<NavScanerCalculatorVideoMpeg<NavScanerCalculatorVideoBaseSpecial<NavGopMpeg>>>(c,
                                                                                                          &s);
      o.index = std::make_unique<IDXStreamVES>(key, s.Detector);
      break;
    }
    case SREntryClass::kH264: {
      auto& s = static_cast<SRStreamH264&>(owner);
      BuildScanning<NavAnalyzeH264, NavScanerH264>(o, owner);
      o.calculator =
          std::make_unique<NavScanerCalculatorVideoH264<NavScanerCalculatorVideoBase<NavGopH264>>>(&s, c);
      o.specialCalculator =
          std::make_unique<NavScanerCalculatorVideoH264<NavScanerCalculatorVideoBaseSpecial<NavGopH264>>>(&s,
                                                                                                          c);
      o.index = std::make_unique<IDXStreamH264>(key, s.Descriptor);
      break;
    }
    case SREntryClass::kMPEG4: {
      auto& s = static_cast<SRStreamMPEG4&>(owner);
      BuildScanning<NavAnalyzeMPEG4, NavScanerMPEG4>(o, owner);
      // No special calculator is made here or for H.263, so both values of the GetCalculator flag
      // lead to this one.
      o.calculator = std::make_unique<NavScanerCalculatorVideoMPEG4>(&s, c);
      o.index = std::make_unique<IDXStreamMPEG4>(key, s.Descriptor);
      break;
    }
    case SREntryClass::kH263: {
      auto& s = static_cast<SRStreamH263&>(owner);
      BuildScanning<NavAnalyzeH263, NavScanerH263>(o, owner);
      o.calculator = std::make_unique<NavScanerCalculatorVideoH263>(&s, c);
      o.index = std::make_unique<IDXStreamH263>(key, s.Descriptor);
      break;
    }
    case SREntryClass::kVC1: {
      auto& s = static_cast<SRStreamVC1&>(owner);
      BuildScanning<NavAnalyzeVC1, NavScanerVC1>(o, owner);
      o.calculator =
          std::make_unique<NavScanerCalculatorVideoVC1<NavScanerCalculatorVideoBase<NavGopVC1>>>(&s, c);
      o.specialCalculator =
          std::make_unique<NavScanerCalculatorVideoVC1<NavScanerCalculatorVideoBaseSpecial<NavGopVC1>>>(&s,
                                                                                                        c);
      // The frame duration is asked for once, at this point, so the stream must already know it
      // when the holder is built.
      o.index = std::make_unique<IDXStreamVC1>(key, s.GetFrameDuration());
      break;
    }
    // An unlisted class is treated like kVoid: it gets the base objects, so the getters still
    // return non-null pointers. The base calculator is given neither stream nor collection.
    case SREntryClass::kVoid:
    default:
      o.analyze = std::make_unique<NavAnalyzeBase>(key, &owner);
      o.scaner = std::make_unique<NavScanerBase>(key, c);
      o.calculator = std::make_unique<NavScanerCalculator>();
      o.index = std::make_unique<IDXStreamBase>(key);
      break;
  }
}

}  // namespace

std::unique_ptr<SRNavigation> SRNavigationFactoryImpl::Create(SRStream& owner) {
  // Only a failed allocation becomes a null result; any other exception passes to the caller. If
  // Build throws halfway, unwinding destroys the holder together with the objects it already has.
  try {
    auto objects = std::make_unique<NavEntryObjects>();
    Build(*objects, owner);
    return objects;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace DMX
