#include "filter/demuxer/filter_navigation.h"

#include "demux_engine/registry/sr_root.h"
#include "demux_engine/settings/econfig.h"
#include "filter/input/demuxer_pin_input.h"

namespace DMX {

HRESULT FilterNavigation::Init(ByteSource* reader, DataParser*, const EConfig* settings) {
  segment_ = NavSegment{};
  registry_->CalculateBitrate(reader->GetLength(), settings);
  return S_OK;
}

HRESULT FilterNavigation::Active() {
  segment_ = NavSegment{};
  return input_->SetPositions(0, INT64_MAX, 1);
}

HRESULT FilterNavigation::EndOfStream() { return S_FALSE; }

void FilterNavigation::Reset() { segment_ = NavSegment{}; }

HRESULT FilterNavigation::QuerySeeking(REFIID, void** ppv) {
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT FilterNavigation::QueryIndex(REFIID, void** ppv) {
  *ppv = nullptr;
  return E_NOINTERFACE;
}

}  // namespace DMX
