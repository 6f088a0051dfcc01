#include "dshow/dynamic_output_pin.h"

CDynamicOutputPin::CDynamicOutputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock,
                                     HRESULT* phr, const wchar_t* pinName)
    : CBaseOutputPin(objectName, filter, lock, phr, pinName) {}

CDynamicOutputPin::~CDynamicOutputPin() = default;

STDMETHODIMP CDynamicOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IPinFlowControl) return GetInterface(static_cast<IPinFlowControl*>(this), ppv);
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

void CDynamicOutputPin::SignalBlockedLocked() {
  if (blockEvent_ && users_ == 0) {
    SetEvent(blockEvent_);
    blockEvent_ = nullptr;
  }
}

STDMETHODIMP CDynamicOutputPin::Block(DWORD flags, HANDLE event) {
  if (flags & ~static_cast<DWORD>(AM_PIN_FLOW_CONTROL_BLOCK)) return E_INVALIDARG;
  AcquireSRWLockExclusive(&flowLock_);
  if (flags & AM_PIN_FLOW_CONTROL_BLOCK) {
    if (blocked_) {
      ReleaseSRWLockExclusive(&flowLock_);
      return VFW_E_PIN_ALREADY_BLOCKED;
    }
    blocked_ = true;
    if (event) {
      blockEvent_ = event;
      SignalBlockedLocked();
    } else {
      while (users_ != 0) SleepConditionVariableSRW(&flowChanged_, &flowLock_, INFINITE, 0);
    }
  } else {
    if (!blocked_) {
      ReleaseSRWLockExclusive(&flowLock_);
      return S_OK;
    }
    blocked_ = false;
    blockEvent_ = nullptr;
  }
  ReleaseSRWLockExclusive(&flowLock_);
  WakeAllConditionVariable(&flowChanged_);
  return S_OK;
}

bool CDynamicOutputPin::IsBlocked() {
  AcquireSRWLockShared(&flowLock_);
  const bool b = blocked_;
  ReleaseSRWLockShared(&flowLock_);
  return b;
}

HRESULT CDynamicOutputPin::StartUsingOutputPin() {
  AcquireSRWLockExclusive(&flowLock_);
  while (blocked_) SleepConditionVariableSRW(&flowChanged_, &flowLock_, INFINITE, 0);
  ++users_;
  ReleaseSRWLockExclusive(&flowLock_);
  return S_OK;
}

void CDynamicOutputPin::StopUsingOutputPin() {
  AcquireSRWLockExclusive(&flowLock_);
  --users_;
  SignalBlockedLocked();
  ReleaseSRWLockExclusive(&flowLock_);
  WakeAllConditionVariable(&flowChanged_);
}

HRESULT CDynamicOutputPin::CompleteConnect(IPin* receivePin) {
  const HRESULT hr = CBaseOutputPin::CompleteConnect(receivePin);
  if (FAILED(hr)) return hr;
  // Connected while the graph runs: the pin must be ready to stream at once.
  if (!IsStopped() && m_pAllocator) return m_pAllocator->Commit();
  return hr;
}

HRESULT CDynamicOutputPin::Inactive() {
  AcquireSRWLockExclusive(&flowLock_);
  blocked_ = false;
  blockEvent_ = nullptr;
  ReleaseSRWLockExclusive(&flowLock_);
  WakeAllConditionVariable(&flowChanged_);
  return CBaseOutputPin::Inactive();
}

namespace {

// Brackets one streaming call on the pin.
class PinUse {
 public:
  explicit PinUse(CDynamicOutputPin* pin) : pin_(pin) { pin_->StartUsingOutputPin(); }
  ~PinUse() { pin_->StopUsingOutputPin(); }
  PinUse(const PinUse&) = delete;
  PinUse& operator=(const PinUse&) = delete;

 private:
  CDynamicOutputPin* pin_;
};

}  // namespace

HRESULT CDynamicOutputPin::Deliver(IMediaSample* sample) {
  PinUse use(this);
  return CBaseOutputPin::Deliver(sample);
}

HRESULT CDynamicOutputPin::DeliverEndOfStream() {
  PinUse use(this);
  return CBaseOutputPin::DeliverEndOfStream();
}

HRESULT CDynamicOutputPin::DeliverBeginFlush() {
  PinUse use(this);
  return CBaseOutputPin::DeliverBeginFlush();
}

HRESULT CDynamicOutputPin::DeliverEndFlush() {
  PinUse use(this);
  return CBaseOutputPin::DeliverEndFlush();
}

HRESULT CDynamicOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  PinUse use(this);
  return CBaseOutputPin::DeliverNewSegment(start, stop, rate);
}
