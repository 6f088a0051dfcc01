/*
 * Turns the filter's navigation calls into calls on one manager and its answers into HRESULTs and
 * segment times. The seeking and index interfaces work on parts of that same manager, so a seek
 * made through a pin shows up in the next committed segment. Init must come after detection,
 * because the data parser supplies the processor for the analysis.
 */
#include "filter/demuxer/filter_navigation.h"

#include "demux_engine/dispatch/data_parser.h"
#include "demux_engine/registry/sr_root.h"
#include "filter/input/demuxer_pin_input.h"

namespace DMX {

FilterNavigation::FilterNavigation(NavHost* host, SRRoot* registry, DemuxerPinInput* input, IUnknown* owner,
                                   CCritSec* lock)
    : registry_(registry),
      manager_(host),
      seeking_(owner, lock, &manager_.GetSeeking()),
      index_(owner, lock, &manager_.GetIndex()) {
  // The manager needs the input before Init or Active can use it.
  manager_.SetInput(input);
  registry_->SetNavigationFactory(&factory_);
}

// The registry holds a bare pointer to a member, so it must outlive this object.
FilterNavigation::~FilterNavigation() { registry_->SetNavigationFactory(nullptr); }

HRESULT FilterNavigation::Init(ByteSource* reader, DataParser* parser) {
  std::unique_ptr<SPL::ParserProcessorBase> processor = parser->CreateNavProcessor(&manager_.GetParser());
  if (!processor) return E_OUTOFMEMORY;
  return manager_.Init(*reader, std::move(processor), parser->GetStreamType());
}

HRESULT FilterNavigation::Active() { return manager_.Active(); }

HRESULT FilterNavigation::EndOfStream() {
  // Failures also become S_FALSE, so a reverse step that cannot be made ends the outputs.
  const SPL::Result r = manager_.EndOfStream();
  if (r == SPL::rc::kOk || r == kNavPassSuperseded) return r;
  return S_FALSE;
}

void FilterNavigation::Reset() { manager_.Reset(); }

SegmentTimes FilterNavigation::CommitSegment() {
  const NavSegment segment = manager_.CommitSegment();
  SegmentTimes times;
  times.start = segment.startTime == SPL::TIME_NONE ? 0 : segment.startTime;
  // An open stop position wins even when a stop time is known.
  times.stop = segment.stopPosition == NavSegment::kOpenStop || segment.stopTime == SPL::TIME_NONE
                   ? INT64_MAX
                   : segment.stopTime;
  times.rate = segment.rate;
  return times;
}

HRESULT FilterNavigation::QuerySeeking(REFIID riid, void** ppv) {
  if (riid != IID_IMediaSeeking && riid != IID_IMediaPosition) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  return seeking_.Query(riid, ppv);
}

HRESULT FilterNavigation::QueryIndex(REFIID riid, void** ppv) {
  if (riid == velquard::IID_IIndexConfig) return index_.Query(ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

}  // namespace DMX
