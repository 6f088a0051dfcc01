// The filter's one input pin, "Input". It takes the pull model only: it refuses IMemInputPin, and at
// connection it makes the input ring (CSequentialAllocator) and connects its pull worker to the upstream
// IAsyncReader. Connection, activation, flushing and every buffer the worker reads go on to the filter; the
// navigation moves the worker to new byte ranges through SetPositions. Owned by the filter.
#pragma once

#include "dshow/base_input_pin.h"
#include "filter/input/adaptive_pull_pin.h"
#include "navigation/seams/nav_input.h"

namespace DMX {

class CSequentialAllocator;
class DemuxerFilter;

// The accepted input types, (major type, subtype) rows in their order: a proposed type passes when both
// GUIDs equal a row's. The registration's "Input" pin lists the same table.
inline constexpr int kAcceptedInputTypeCount = 20;
extern const REGPINTYPES kAcceptedInputTypes[kAcceptedInputTypeCount];

class DemuxerPinInput final : public CBaseInputPin, public NavInput {
 public:
  DemuxerPinInput(DemuxerFilter* filter, HRESULT* phr);
  ~DemuxerPinInput() override;

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // CBasePin
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT BreakConnect() override;
  HRESULT Active() override;
  HRESULT Inactive() override;

  // IPin
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }

  // NavInput: the navigation's view of the input; positions are byte offsets times 10,000,000.
  SPL::Result SetPositions(int64_t start, int64_t stop, uint32_t flush) override;
  int64_t GetTotalLength() override;
  int64_t GetAvailableLength() override;

  // The upstream reader while connected (no reference added).
  IAsyncReader* GetReader() const { return pull_.Reader(); }
  CSequentialAllocator* GetAllocatorObject() const { return allocator_; }

 private:
  class CImplPullPin final : public CAdaptivePullPin {
   public:
    explicit CImplPullPin(DemuxerPinInput* pin) : pin_(pin) {}
    ~CImplPullPin() override = default;

   protected:
    HRESULT DecideAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Receive(IMediaSample* sample, REFERENCE_TIME absoluteStart,
                    REFERENCE_TIME requestedStart) override {
      return pin_->ReceiveBuffer(sample, absoluteStart, requestedStart);
    }
    HRESULT EndOfStream() override { return pin_->EndOfStream(); }
    void OnError(HRESULT hr) override { pin_->OnStreamError(hr); }
    void BeginFlush() override { pin_->BeginFlush(); }
    void EndFlush() override { pin_->EndFlush(); }
    void OnSeek() override { pin_->NotifySeek(); }
    bool ShouldContinue() override { return pin_->HasActiveOutput(); }

   private:
    DemuxerPinInput* pin_;
  };

  // The worker's entries, each under the filter's receive lock.
  HRESULT ReceiveBuffer(IMediaSample* sample, REFERENCE_TIME absoluteStart, REFERENCE_TIME requestedStart);
  void OnStreamError(HRESULT hr);
  void NotifySeek();
  bool HasActiveOutput();
  LONGLONG Length(bool total);

  DemuxerFilter* filter_;
  CSequentialAllocator* allocator_ = nullptr;  // the object behind m_pAllocator
  CImplPullPin pull_;
};

}  // namespace DMX
