// Small helpers for tests that build a real filter graph (Windows only): the first pin of a direction, and
// waiting for one event code.
#pragma once

#include <control.h>
#include <strmif.h>

#include "dshow/com_ptr.h"

namespace vqtest {

inline dshow::ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
  dshow::ComPtr<IEnumPins> pins;
  filter->EnumPins(pins.ReleaseAndGetAddressOf());
  for (;;) {
    dshow::ComPtr<IPin> pin;
    if (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) != S_OK) return {};
    PIN_DIRECTION d;
    pin->QueryDirection(&d);
    if (d == direction) return pin;
  }
}

// Waits for one event code through IMediaEvent; every event is freed as the interface requires.
inline bool WaitForEvent(IMediaEvent* events, long wanted, DWORD timeoutMs) {
  for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    while (events->GetEvent(&code, &p1, &p2, 50) == S_OK) {
      events->FreeEventParams(code, p1, p2);
      if (code == wanted) return true;
    }
  }
  return false;
}

}  // namespace vqtest
