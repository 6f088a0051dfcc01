// COutputQueue delivers an output pin's samples, new segments and end of stream to the downstream input
// pin in the order they were given, on a worker thread of its own (or on the caller's thread when not
// queued). It is built for a transport stream's rate of small samples: Receive neither allocates (the two
// item vectors keep their capacity) nor enters the kernel (a critical section, which costs two interlocked
// operations while nobody waits for it, and the condition variable is woken only when the worker sleeps);
// the worker takes everything that waits in one go and checks its state per sample without the lock. A
// flush releases all that the queue holds; after a downstream failure it drops samples until the next
// flush ends.
#pragma once

#include <strmif.h>
#include <vfwmsgs.h>
#include <windows.h>

#include <atomic>
#include <vector>

#include "dshow/crit_sec.h"

class COutputQueue {
 public:
  // pin is the downstream input pin (IPin with IMemInputPin). bAuto picks the mode from the pin's
  // ReceiveCanBlock (queue when it may block); otherwise bQueue decides. Samples go downstream in
  // batches of at most batchSize; with batchExact a batch waits until it is full (or SendAnyway).
  // listSize is the number of items kept ready without allocation. flushingOpt is accepted for the
  // usual signature: flushes here always drop at once what is held.
  COutputQueue(IPin* pin, HRESULT* phr, BOOL bAuto = TRUE, BOOL bQueue = TRUE, LONG batchSize = 1,
               BOOL batchExact = FALSE, LONG listSize = 256, DWORD priority = THREAD_PRIORITY_NORMAL,
               bool flushingOpt = false);
  ~COutputQueue();
  COutputQueue(const COutputQueue&) = delete;
  COutputQueue& operator=(const COutputQueue&) = delete;

  // Takes over the caller's reference. S_FALSE when the sample was dropped (flushing, or downstream
  // failed); otherwise the queue's standing result.
  HRESULT Receive(IMediaSample* sample);
  // Takes over one reference per sample; *processed counts those accepted. Queued, they are handed to the
  // worker together, under one taking of the lock.
  HRESULT ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed);
  void NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
  // End of stream behind the samples queued so far.
  void EOS();
  // Sends a partial batch now.
  void SendAnyway();
  // Drops everything held and passes the flush downstream; nothing is taken until EndFlush.
  void BeginFlush();
  // Waits until the worker has let go of what it held, then passes the end of the flush downstream.
  void EndFlush();
  // The queue holds nothing and the worker delivers nothing.
  bool IsIdle();
  // Whether a worker thread delivers (false: Receive delivers on the caller's thread).
  bool IsQueued() const { return thread_ != nullptr; }

 private:
  // What waits, in order: runs of samples, new segments and ends of stream. A run names how many samples
  // it takes, in order, from the list of samples beside the items, so that a span of samples handed over
  // at once is one item and the pointers lie packed, four bytes each, for the worker to walk.
  enum class Kind : DWORD { Samples, NewSegment, EndOfStream };
  struct Item {
    Kind kind;
    LONG count;  // Samples: how many
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
    double rate;
  };
  // The items and the samples their runs take, moved between the threads together.
  struct Work {
    std::vector<Item> items;
    std::vector<IMediaSample*> samples;
    bool empty() const { return items.empty(); }
    void swap(Work& other) {
      items.swap(other.items);
      samples.swap(other.samples);
    }
    // Appends count samples as a run, joining the run before when that is the last item.
    void AddSamples(IMediaSample* const* added, LONG count);
    void clear() {
      items.clear();
      samples.clear();
    }
  };

  static DWORD WINAPI ThreadEntry(LPVOID self);
  DWORD Worker();
  // Appends a control item under the lock and wakes the worker when it sleeps.
  HRESULT Post(const Item& item);
  // Appends samples under the lock and wakes the worker when it sleeps and they complete work; refused
  // samples are released.
  HRESULT PostSamples(IMediaSample** samples, LONG count, LONG* accepted);
  // With lock_ held: lets it go, waking the worker when it sleeps and work is ready.
  void WakeWorkerAndUnlock();
  bool ReadyLocked() const;
  // Delivers items in order, samples grouped into batches; on the worker, or on the caller when direct.
  void DeliverItems(Work& work);
  void DeliverBatch(IMediaSample** samples, LONG count);
  static void ReleaseItems(Work& work);
  // Passes end of stream downstream once the downstream filter has finished a change of state.
  void DeliverEndOfStream();
  bool Flushing() const { return flushing_.load(std::memory_order_acquire); }
  // Flushing, or downstream failed: samples and segments are dropped (end of stream still goes).
  bool Dropping() const { return Flushing() || failed_.load(std::memory_order_acquire); }
  // Records the first downstream failure since the last flush; under lock_.
  void SetFailedLocked(HRESULT hr);

  IPin* pin_ = nullptr;            // one reference
  IMemInputPin* input_ = nullptr;  // one reference
  const LONG batchSize_;
  const bool batchExact_;
  HANDLE thread_ = nullptr;

  // Not an SRW lock: releasing one wakes waiters by address, a hashed spin lock taken at every release
  // even with nobody waiting, which two threads trading a lock per sample keep contending for.
  CCritSec lock_;
  CONDITION_VARIABLE workReady_ = CONDITION_VARIABLE_INIT;
  CONDITION_VARIABLE workerIdle_ = CONDITION_VARIABLE_INIT;
  // Written under lock_; the worker reads them per sample without it.
  std::atomic<bool> flushing_{false};
  std::atomic<bool> failed_{false};  // hr_ holds a failure
  // Under lock_:
  Work pending_;
  LONG pendingSamples_ = 0;
  bool controlPending_ = false;
  bool sendAnyway_ = false;
  bool workerSleeping_ = false;
  std::atomic<uint32_t> posts_{0};  // items posted so far, read by the spinning worker without the lock
  bool delivering_ = false;
  bool exit_ = false;
  HRESULT hr_ = S_OK;  // the first downstream failure since the last flush

  Work batch_;  // the worker's (or, direct, the caller's) items in hand
};
