// The allocator of every output pin. It owns no memory: each sample it hands out is a window into a buffer
// of the input allocator, so payload reaches the downstream filter without a copy. A sub-sample keeps the
// input sample that holds its first byte referenced while it lives, and itself goes back to this allocator
// for reuse. Every outstanding sub-sample holds a reference on the allocator, which therefore outlives them.
// The releasing thread writes the allocator's reference count for every sample: the object starts on a
// cache line of its own, so that nothing else shares that line.
//
// A transport stream gives one sample per packet, taken on the streaming thread and released on the output
// queue's worker, so the two ends of the free list never share a lock, and the taking side loads nothing
// that a release has just written. Released samples are gathered on the releasing side into blocks of
// pointers, one cache line each; a full block is handed over in one push, and the taker reads the pointers
// from its blocks and fetches the sample objects several ahead of their use, where a list linked through
// the samples would make it wait for the line of each sample it takes before it could find the next. Up to
// a block's worth of released samples waits on the releasing side until the block is full, so the taker
// may make a few more sample objects than a list would need. Likewise the references that a sub-sample
// holds on its input sample and on this allocator are bought a few dozen at a time and handed on one per
// sample, so that the two threads do not trade the lines of those counts for every sample. That is done
// only within a span that the pin opens (OpenCredit) for the parse of an input window: what is left over is
// given back when the input sample changes and when the span ends (SettleCredits), so that outside a parse
// every reference is exactly that of a sample still out.
#pragma once

#include <atomic>

#include "dshow/base_allocator.h"
#include "dshow/crit_sec.h"
#include "dshow/prefetch.h"

namespace DMX {

class CSequentialAllocator;

class alignas(dshow::kCacheLineSize) CSubAllocator : public CBaseAllocator {
 public:
  CSubAllocator(CSequentialAllocator* input, HRESULT* phr);
  ~CSubAllocator() override;

  // A sample over [data, data + length) with one reference, or null when none can be made.
  CMediaSample* GetSample(BYTE* data, LONG length);
  // From OpenCredit until SettleCredits, references are bought ahead; SettleCredits gives back those not
  // handed on yet. A decommit settles too.
  void OpenCredit();
  void SettleCredits();
  STDMETHODIMP Decommit() override;

  STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;
  // There are no buffers of its own to wait for.
  STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                         DWORD flags) override;

  // The free samples a block holds: a link and the pointers fill one cache line.
  static constexpr int kBlockSamples = static_cast<int>(dshow::kCacheLineSize / sizeof(void*)) - 1;

 protected:
  void Free() override {}

 private:
  struct alignas(dshow::kCacheLineSize) Block {
    Block* next;  // in a chain of full blocks, or of empty ones
    CMediaSample* samples[kBlockSamples];
  };

  // Under takeLock_: the next free sample, or null when none has come back in a full block.
  CMediaSample* TakeFreeLocked();
  // Under takeLock_: moves on to the next full block, handing the one emptied back; false when none waits.
  bool NextBlockLocked();
  // Under takeLock_: the credits on the last input sample, and those on this allocator, go back.
  void SettleOwnerLocked();
  void SettleSelfLocked();
  // Under releaseLock_: an empty block for the releasing side, or null when none can be made.
  Block* EmptyBlockLocked();
  static void Push(std::atomic<Block*>& stack, Block* block);
  static void DeleteBlocks(Block* chain);

  // Read by both sides for every sample, written by neither.
  CSequentialAllocator* const input_;

  // The taking side, which the streaming thread uses for every sample and a flush or a decommit on another
  // thread seldom (to settle the credits): takeLock_ is a light lock. takeBlock_ is the block it takes
  // from, samples [takeIndex_, kBlockSamples) of it still free, followed by the other full blocks it has
  // taken over; each is full. Its line is its own: the releasing side reads input_ for every sample.
  alignas(dshow::kCacheLineSize) dshow::CLightLock takeLock_;
  Block* takeBlock_ = nullptr;
  int takeIndex_ = 0;
  // Under takeLock_: references bought ahead on creditedOwner_ (the input sample of the last range) and on
  // this allocator.
  bool crediting_ = false;
  CMediaSample* creditedOwner_ = nullptr;
  LONG ownerCredits_ = 0;
  LONG selfCredits_ = 0;

  // The two hand-overs, each on a line of its own: full blocks pushed by the releasing side and taken over
  // whole by the taker, and emptied blocks pushed back by the taker and taken over whole by the releasing
  // side. Nothing is ever popped singly off either, so a block seen there cannot come back changed
  // underneath a push.
  alignas(dshow::kCacheLineSize) std::atomic<Block*> full_{nullptr};
  alignas(dshow::kCacheLineSize) std::atomic<Block*> empty_{nullptr};

  // The releasing side, from any thread, under releaseLock_ (a light lock too: the output queue's worker
  // takes it for every sample, another releasing thread seldom): the block being filled, fillCount_
  // samples of it so far, and the empty blocks taken over from the taker.
  alignas(dshow::kCacheLineSize) dshow::CLightLock releaseLock_;
  Block* filling_ = nullptr;
  int fillCount_ = 0;
  Block* spare_ = nullptr;
};

}  // namespace DMX
