// The filter's output pins in the order the engine created them, with the broadcasts the filter makes
// to all of them. A member of the filter; it holds one reference on each pin from Add until RemoveAll.
// Every operation holds the list lock while it calls the pins, so the list lock comes before a pin's
// and a queue's locks; a caller that also takes the filter lock takes it first.
#pragma once

#include <vector>

#include "dshow/crit_sec.h"

namespace DMX {

class DemuxerPinOutput;

class OutPins : public std::vector<DemuxerPinOutput*>, public CCritSec {
 public:
  OutPins() = default;
  virtual ~OutPins() = default;  // frees the vector only
  OutPins(const OutPins&) = delete;
  OutPins& operator=(const OutPins&) = delete;

  int Count();
  // Without a reference added; null for an index outside the list.
  DemuxerPinOutput* GetPin(int index);
  // Takes over the caller's reference.
  void Add(DemuxerPinOutput* pin);
  // Both ends of every connected pin.
  void DisconnectAll();
  // Disconnects, lets the pins forget the filter, and releases them; a pin held elsewhere survives.
  void RemoveAll();

  void ActivateAll();
  void DeactivateAll();
  void DeliverEndOfStreamAll();
  void DeliverBeginFlushAll();
  void DeliverEndFlushAll();
  void BeginSpan();
  void SendAnyway();
  HRESULT ApplyRate(double rate);
  // Some connected pin has not sent its end of stream.
  bool HasActiveOutput();

 private:
  template <class F>
  void ForEach(F f) {
    CAutoLock lock(this);
    for (DemuxerPinOutput* pin : *this) f(pin);
  }
};

}  // namespace DMX
