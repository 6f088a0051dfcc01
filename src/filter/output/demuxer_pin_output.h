// The output pin of one elementary stream: the DirectShow shell around the portable OutputStream that
// decides which bytes go out with which time. Each range it is given becomes one sample from its
// sub-allocator, a window into an input buffer; samples, new segments and end of stream go downstream in
// order through the pin's output queue. The engine creates the pins, the filter's pin list holds them.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "demux_engine/output/output_sink.h"
#include "demux_engine/output/output_stream.h"
#include "dshow/dynamic_output_pin.h"
#include "dshow/media_sample.h"
#include "dshow/output_queue.h"
#include "filter/output/output_pin_host.h"
#include "filter/output/stream_info.h"

namespace DMX {

class CSubAllocator;

class DemuxerPinOutput : public CDynamicOutputPin, public IDemuxStreamInfoImpl, public OutputSink {
 public:
  ~DemuxerPinOutput() override;

  // IUnknown of every part; the pin counts its own references and lives as long as someone holds it.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return NonDelegatingAddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return NonDelegatingRelease(); }
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override { return CUnknown::NonDelegatingAddRef(); }
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override { return CUnknown::NonDelegatingRelease(); }

  // An owned copy of the type is offered after those already given; nothing when out of memory.
  void AddMediaType(const AM_MEDIA_TYPE* type);

  // The engine's entry: S_FALSE (dropped) while flushing or unconnected.
  HRESULT DeliverData(LONGLONG bytePos, BYTE* data, LONG length, REFERENCE_TIME time, bool hasTime,
                      double rate);
  // A new segment from the registry stream's picture list; allows the next end of stream.
  void BeginSegment(const std::vector<Naw_SEEK_POSITION>& pictureTimes) {
    stream_->BeginSegment(pictureTimes);
  }
  void ResetState();
  // Before each parsed span: the samples it cuts are gathered and queued together by SendAnyway.
  void BeginSpan();
  // After each parsed span: a held picture that keeps the reader waiting goes out, then the queue sends.
  void SendAnyway();
  // Re-announces the frame rate for a playback rate: the connection type changes in place and the next
  // sample carries it, when the peer accepts it; S_FALSE when not connected.
  HRESULT ApplyRate(double rate);
  // The pin list lets go of the pin: it forgets the filter, which may go before the pin does.
  void DetachFromFilter();

  CSubAllocator* GetSubAllocator() const;
  bool IsEndOfStreamSent() const { return stream_->IsEndOfStreamSent(); }
  bool IsPESOutput() const { return stream_->IsPESOutput(); }
  using IDemuxStreamInfoImpl::GetStreamKey;
  OutputPinHost* GetFilter() const { return host_; }
  DemuxerPinOutput* GetOutputPin() { return this; }
  OutputStream* Stream() const { return stream_.get(); }

  // CBasePin / CBaseOutputPin
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT InitAllocator(IMemAllocator** allocator) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT DeliverEndOfStream() override;
  HRESULT DeliverBeginFlush() override;
  HRESULT DeliverEndFlush() override;
  // Records the segment that the next new segment announces; nothing is sent.
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;

  // OutputSink
  bool IsConnected() const override { return CBasePin::IsConnected() != FALSE; }
  SPL::Result SendRange(int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time,
                        bool discontinuity) override;
  void SendNewSegment(SPL::RefTime start, SPL::RefTime stop, double rate) override;
  void SendEndOfStream() override;
  RetainedRange* Retain(int64_t bytePos, const uint8_t* data, uint32_t len) override;
  const uint8_t* RetainedData(const RetainedRange* range, uint32_t* len) const override;
  void SendRetained(RetainedRange* range) override;
  void DropRetained(RetainedRange* range) override;
  RetainedLag LagOf(const RetainedRange* range) const override;

 protected:
  DemuxerPinOutput(OutputPinHost* host, HRESULT* phr, const wchar_t* name, const SPL::StreamKey* key,
                   ULONG substreamType, SRStream* stream);
  // The variant's delivery rules; called from the variant's constructor.
  void SetStream(std::unique_ptr<OutputStream> stream) { stream_ = std::move(stream); }
  SRStream* RegistryStream() const { return registryStream_; }

 private:
  // A sample over the range with its media times, its time when it has one and its discontinuity flag, or
  // null.
  CMediaSample* MakeSample(int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time,
                           bool discontinuity);
  // A type the peer took in the stream (see ApplyRate) goes with the next sample that leaves the pin.
  void CarryPendingType(IMediaSample* sample);
  // At the start of a flush, under stageLock_: a carried type that may not have reached the peer is
  // pending again.
  void KeepTypeThroughFlushLocked();
  // A range's sample joins those of the span being parsed; a retained one, and every other item, goes to
  // the queue at once, behind them.
  void Stage(IMediaSample* sample);
  void Queue(IMediaSample* sample);
  // Under stageLock_: hands the staged samples to the queue, or releases them.
  void QueueStagedLocked();
  void DropStagedLocked();
  // The sub-allocator gives back the references it bought ahead: at the end of a span and when stopping,
  // so that none keeps an input buffer from the reader while the pin takes no samples.
  void SettleCredits();
  // Takes the queue (and drops what is staged for it) so that it can be destroyed without stageLock_.
  std::unique_ptr<COutputQueue> TakeQueue();
  bool Detached() const { return host_ == nullptr; }
  // Puts the frame duration for the rate into a video type; false for other formats.
  static bool SetFrameTime(AM_MEDIA_TYPE* type, REFERENCE_TIME perFrame);

  SRStream* registryStream_;
  std::vector<std::unique_ptr<CMediaType>> offered_;
  OutputPinHost* host_;
  CCritSec hostLock_;  // guards host_ between QueryInterface and the pin list letting the pin go
  std::unique_ptr<COutputQueue> queue_;  // replaced under stageLock_
  // The samples cut from the span being parsed (from BeginSpan), queued together when it ends
  // (SendAnyway): a transport stream gives one per packet, and one hand-over to the queue's worker per
  // span spares the two threads from trading the queue's lock for every one of them. Everything else that
  // goes to the queue (a retained sample, a new segment, end of stream) goes behind them; outside a span a
  // sample goes to the queue at once. While a span is open, staged_ and queue_ belong to the streaming
  // thread, which stages without the lock: every other thread reaches them only while no window is parsed
  // (the pin inactive, or the pull worker paused at the end of a flush), and a flush that begins during a
  // span leaves what is staged to the span's end, when the flushing queue drops it. stageLock_ orders the
  // rest: queue_'s replacement, the hand-overs, new segments and end of stream.
  CCritSec stageLock_;
  bool spanOpen_ = false;  // the streaming thread's, or written while no window is parsed
  std::vector<IMediaSample*> staged_;
  std::unique_ptr<OutputStream> stream_;
  CCritSec pinLock_;  // guards the flush transitions against the streaming thread
  CCritSec ownLock_;  // the pin's lock once the filter has let it go
  // The connection type that a rate change rewrote, for the next sample to carry; under typeLock_.
  CCritSec typeLock_;
  CMediaType pendingType_;
  std::atomic<bool> typePending_{false};
  bool typeInFlight_ = false;  // carried by a sample that a flush may yet drop; under typeLock_
};

}  // namespace DMX
