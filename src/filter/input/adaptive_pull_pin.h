// The worker that pulls the input: it reads the upstream source through IAsyncReader buffer after buffer,
// from a requested start to a requested stop (one pass), and hands every buffer to its owner. The stop is
// open unless one is given and the source's length is read again after every buffer, so a growing source is
// followed; a pass ends with end of stream and starts over whenever the owner's end-of-stream handler asks
// for it (reverse play does); and a seek can be made from the worker itself, without a flush. The input pin
// owns the one subclass.
#pragma once

#include <strmif.h>

#include <cstdint>
#include <vector>

#include "dshow/am_thread.h"
#include "dshow/com_ptr.h"

namespace DMX {

class CAdaptivePullPin : public CAMThread {
 public:
  CAdaptivePullPin();
  ~CAdaptivePullPin() override;

  HRESULT Connect(IUnknown* upstream, IMemAllocator* preferred, BOOL synchronous);
  HRESULT Disconnect();
  // Total length of the source, times 10,000,000.
  HRESULT Duration(REFERENCE_TIME* out);
  // 1 while the source is still growing, 0 when not, or the length query's failure.
  HRESULT IsGrowing();
  HRESULT Active() { return StartThread(); }
  HRESULT Inactive() {
    StopThread();
    return S_OK;
  }
  // Positions are byte offsets times 10,000,000. Without flush only the worker itself may call it (from its
  // end-of-stream handler); the new range takes effect when the pass starts over.
  HRESULT Seek(REFERENCE_TIME start, REFERENCE_TIME stop, bool flush);

  IMemAllocator* Allocator() const { return allocator_.Get(); }
  IAsyncReader* Reader() const { return reader_.Get(); }
  REFERENCE_TIME Start() const { return start_; }
  REFERENCE_TIME Stop() const { return stop_; }

 protected:
  virtual HRESULT DecideAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* request);
  // One buffer; its own times are relative to the aligned start of the pass. Anything but S_OK ends it.
  virtual HRESULT Receive(IMediaSample* sample, REFERENCE_TIME absoluteStart,
                          REFERENCE_TIME requestedStart) = 0;
  // S_OK ends the pass; anything else starts another (with the range the handler may have set).
  virtual HRESULT EndOfStream() = 0;
  virtual void OnError(HRESULT hr) = 0;
  virtual void BeginFlush() = 0;
  virtual void EndFlush() = 0;
  virtual void OnSeek() = 0;
  virtual bool ShouldContinue() = 0;

  HRESULT StartThread();
  HRESULT PauseThread();
  HRESULT StopThread();

 private:
  enum Command : DWORD { kPause = 0, kStart = 1, kExit = 2 };

  DWORD ThreadProc() override;
  void Process();
  // One pass; true when it reached its end and the owner's end-of-stream answer decides what follows.
  bool RunSynchronous(REFERENCE_TIME tStart, REFERENCE_TIME tStopRequested, REFERENCE_TIME* duration);
  bool RunAsynchronous(REFERENCE_TIME tStart, REFERENCE_TIME tStopRequested, REFERENCE_TIME* duration);
  HRESULT DeliverSample(IMediaSample* sample, REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                        REFERENCE_TIME requested);
  HRESULT QueueSample(REFERENCE_TIME* tCurrent, REFERENCE_TIME tAlignStop, BOOL discontinuity);
  HRESULT CollectAndDeliver(REFERENCE_TIME tStart, REFERENCE_TIME tStop);
  // Waits until the oldest request is back and takes it out of flight: its sample (none when the reader
  // failed without one) and its result.
  HRESULT CollectOldest(IMediaSample** out);
  void CleanupCancelled();
  // Gives back the requests a flush cancelled that the reader never handed back.
  void ReleaseForgotten();
  // A failure of the reader or the allocator in the overlapped mode. One that comes while a command waits
  // is the command's doing (it flushed the reader) and ends the pass quietly.
  void ReportReadError(HRESULT hr);
  REFERENCE_TIME AlignStop(REFERENCE_TIME stop, REFERENCE_TIME duration) const;

  // A request of the overlapped mode: the sample, and once the reader handed it back, its result.
  struct Request {
    IMediaSample* sample;
    HRESULT hr;
    bool done;
  };

  dshow::ComPtr<IAsyncReader> reader_;
  dshow::ComPtr<IMemAllocator> allocator_;
  REFERENCE_TIME start_ = 0;
  REFERENCE_TIME stop_ = INT64_MAX;
  BOOL synchronous_ = TRUE;
  Command state_ = kExit;
  LONG bufferSize_ = 0;
  LONG bufferCount_ = 0;
  LONG alignment_ = 1;
  // The overlapped mode's requests not yet delivered, in the order they were made; the worker's own.
  std::vector<Request> inFlight_;
};

}  // namespace DMX
