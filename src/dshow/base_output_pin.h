// CBaseOutputPin is an output pin that pushes samples to an IMemInputPin: it negotiates the allocator
// at connection (the peer's, else its own), commits and decommits it with the filter's state, and
// forwards samples, end of stream, flushes and new segments downstream.
#pragma once

#include "dshow/base_pin.h"

class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                 const wchar_t* pinName);
  ~CBaseOutputPin() override;

  // Needs IMemInputPin on the peer.
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  // Decommits and drops the allocator and the peer's IMemInputPin.
  HRESULT BreakConnect() override;

  // The peer's allocator when it offers one and the sizes fit, else InitAllocator's; the peer is told
  // the choice with NotifyAllocator.
  virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
  // A CMemAllocator with one reference.
  virtual HRESULT InitAllocator(IMemAllocator** allocator);
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;

  virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                    DWORD flags);
  virtual HRESULT Deliver(IMediaSample* sample);
  virtual HRESULT DeliverEndOfStream();
  virtual HRESULT DeliverBeginFlush();
  virtual HRESULT DeliverEndFlush();
  virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  // Commit and decommit the allocator; VFW_E_NO_ALLOCATOR without one.
  HRESULT Active() override;
  HRESULT Inactive() override;

  // An output pin receives no stream control.
  STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
  STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }

 protected:
  IMemAllocator* m_pAllocator = nullptr;  // one reference
  IMemInputPin* m_pInputPin = nullptr;    // one reference while connected
};
