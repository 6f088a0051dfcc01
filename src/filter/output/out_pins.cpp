#include "filter/output/out_pins.h"

#include "dshow/com_ptr.h"
#include "filter/output/demuxer_pin_output.h"

namespace DMX {

int OutPins::Count() {
  CAutoLock lock(this);
  return static_cast<int>(size());
}

DemuxerPinOutput* OutPins::GetPin(int index) {
  CAutoLock lock(this);
  if (index < 0 || static_cast<size_t>(index) >= size()) return nullptr;
  return (*this)[static_cast<size_t>(index)];
}

void OutPins::Add(DemuxerPinOutput* pin) {
  if (!pin) return;
  CAutoLock lock(this);
  push_back(pin);
}

void OutPins::DisconnectAll() {
  ForEach([](DemuxerPinOutput* pin) {
    dshow::ComPtr<IPin> peer;
    if (pin->ConnectedTo(peer.ReleaseAndGetAddressOf()) != S_OK || !peer) return;
    peer->Disconnect();
    peer.Reset();
    pin->Disconnect();
  });
}

void OutPins::RemoveAll() {
  CAutoLock lock(this);
  DisconnectAll();
  while (!empty()) {
    DemuxerPinOutput* pin = front();
    erase(begin());
    // Someone may still hold the pin; it must not point at a filter that can go before it.
    pin->DetachFromFilter();
    static_cast<IPin*>(pin)->Release();
  }
}

void OutPins::ActivateAll() {
  ForEach([](DemuxerPinOutput* pin) { pin->Active(); });
}

void OutPins::DeactivateAll() {
  ForEach([](DemuxerPinOutput* pin) { pin->Inactive(); });
}

void OutPins::DeliverEndOfStreamAll() {
  ForEach([](DemuxerPinOutput* pin) { pin->DeliverEndOfStream(); });
}

void OutPins::DeliverBeginFlushAll() {
  ForEach([](DemuxerPinOutput* pin) { pin->DeliverBeginFlush(); });
}

void OutPins::DeliverEndFlushAll() {
  ForEach([](DemuxerPinOutput* pin) { pin->DeliverEndFlush(); });
}

void OutPins::BeginSpan() {
  ForEach([](DemuxerPinOutput* pin) { pin->BeginSpan(); });
}

void OutPins::SendAnyway() {
  ForEach([](DemuxerPinOutput* pin) { pin->SendAnyway(); });
}

HRESULT OutPins::ApplyRate(double rate) {
  ForEach([rate](DemuxerPinOutput* pin) { pin->ApplyRate(rate); });
  return S_OK;
}

bool OutPins::HasActiveOutput() {
  CAutoLock lock(this);
  for (DemuxerPinOutput* pin : *this) {
    if (pin->IsConnected() && !pin->IsEndOfStreamSent()) return true;
  }
  return false;
}

}  // namespace DMX
