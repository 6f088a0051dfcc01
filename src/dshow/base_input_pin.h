// CBaseInputPin is an input pin that takes samples pushed by its peer (IMemInputPin): the allocator the
// peer chose, the flushing and run-time-error flags that the streaming checks read, and the sample
// properties of the sample in hand. The flags are atomic: the streaming thread reads them without the
// filter lock.
#pragma once

#include "dshow/base_pin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                const wchar_t* pinName);
  ~CBaseInputPin() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMemInputPin
  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
  // The base checks the state and a change of media type; a derived pin processes the sample after it.
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
  STDMETHODIMP ReceiveCanBlock() override;

  // IPin
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

  // Clears the flags and decommits the allocator; VFW_E_NO_ALLOCATOR without one.
  HRESULT Inactive() override;
  // Drops the allocator.
  HRESULT BreakConnect() override;

  // VFW_E_WRONG_STATE when stopped, S_FALSE while flushing, VFW_E_RUNTIME_ERROR after an error, else S_OK.
  virtual HRESULT CheckStreaming();
  BOOL IsFlushing() const { return m_bFlushing.load(); }
  BOOL IsReadOnly() const { return m_bReadOnly; }

 protected:
  IMemAllocator* m_pAllocator = nullptr;  // one reference
  BOOL m_bReadOnly = FALSE;
  std::atomic<bool> m_bFlushing{false};
  AM_SAMPLE2_PROPERTIES m_SampleProps = {};
};
