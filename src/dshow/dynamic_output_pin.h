// CDynamicOutputPin is an output pin that can be blocked (IPinFlowControl) while its filter runs, and
// whose allocator is committed at once when it connects to a filter that is not stopped. Streaming calls
// go through StartUsingOutputPin and StopUsingOutputPin, which wait while the pin is blocked; a block
// request is complete when no streaming call is in progress.
#pragma once

#include "dshow/base_output_pin.h"

class CDynamicOutputPin : public CBaseOutputPin, public IPinFlowControl {
 public:
  CDynamicOutputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                    const wchar_t* pinName);
  ~CDynamicOutputPin() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPinFlowControl: AM_PIN_FLOW_CONTROL_BLOCK blocks, 0 unblocks. With an event the call returns at
  // once and the event is set when the block is in effect; without one it waits for that.
  STDMETHODIMP Block(DWORD flags, HANDLE event) override;

  HRESULT CompleteConnect(IPin* receivePin) override;
  // Lifts a block so that no streaming thread stays parked on a stopped pin.
  HRESULT Inactive() override;

  // Streaming threads bracket their calls on the pin with these. Start waits while the pin is blocked.
  HRESULT StartUsingOutputPin();
  void StopUsingOutputPin();

  HRESULT Deliver(IMediaSample* sample) override;
  HRESULT DeliverEndOfStream() override;
  HRESULT DeliverBeginFlush() override;
  HRESULT DeliverEndFlush() override;
  HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  bool IsBlocked();

 private:
  void SignalBlockedLocked();

  SRWLOCK flowLock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE flowChanged_ = CONDITION_VARIABLE_INIT;
  bool blocked_ = false;
  LONG users_ = 0;
  HANDLE blockEvent_ = nullptr;  // the caller's, set once the block is in effect
};
