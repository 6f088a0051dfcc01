// The input pin's allocator. All buffers lie back to back in one block of memory and leave the allocator
// strictly in address order, so that the bytes the parser has not consumed yet (the window) stay one
// contiguous span across buffer boundaries without copying. Only when the window reaches the end of the
// ring is its unparsed tail copied to just before the buffer that is filled next. The output side finds the
// input sample behind any byte of the window through SampleFromPointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dshow/mem_allocator.h"

namespace DMX {

class CSequentialAllocator : public CMemAllocator {
 public:
  explicit CSequentialAllocator(HRESULT* phr);
  ~CSequentialAllocator() override;

  // IMemAllocator, over the ring: buffers are handed out in address order only.
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  STDMETHODIMP Decommit() override;
  STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                         DWORD flags) override;
  STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;
  STDMETHODIMP GetFreeCount(LONG* free) override;

  // The window. Called on the pull worker, or while it is stopped, under the filter's receive lock.
  // Asked for every sample that goes out and for every one that comes back, so inline: the buffers are
  // sized in powers of two, which spares a division.
  int IndexFromPointer(const BYTE* address) const {
    const ptrdiff_t offset = address - ringBase_;
    const auto size = static_cast<uint32_t>(m_lSize);
    if (offset >= 0 && size != 0 && (size & (size - 1)) == 0)
      return static_cast<int>(static_cast<size_t>(offset) >> __builtin_ctz(size));
    return static_cast<int>(offset / m_lSize);
  }
  CMediaSample* SampleFromPointer(const BYTE* address) const {
    const int index = IndexFromPointer(address);
    return index >= 0 && index < m_lCount ? samples_[static_cast<size_t>(index)] : nullptr;
  }
  // Whether [data, data + length) lies in the ring: a range anywhere else has no input sample to keep it.
  bool Holds(const BYTE* data, LONG length) const {
    return ringBase_ && data >= ringBase_ && data <= RingEnd() && length >= 0 && length <= RingEnd() - data;
  }
  // The buffers handed out to the reader after the one that holds address (a byte of the wrapped tail
  // counts as lying in the last buffer): how far the reader has moved on since that byte.
  uint32_t BuffersHandedOutAfter(const BYTE* address);
  // Adds a filled sample's bytes to the window and holds the sample for it; returns the bytes added.
  uint32_t Append(IMediaSample* sample);
  BYTE* Peek(uint32_t* pending) const;
  // Drops n bytes from the front of the window, releasing the buffers wholly passed.
  HRESULT Consume(uint32_t n);
  void Flush();

  uint32_t BufferSize() const { return static_cast<uint32_t>(m_lSize); }
  uint32_t BufferCount() const { return static_cast<uint32_t>(m_lCount); }

 protected:
  HRESULT Alloc() override;
  void Free() override {}

 private:
  // Moves the unparsed tail from the end of the ring to just before the buffer handed out next.
  HRESULT Wrap();
  void ReallyFree();
  void ReleaseWindowBuffers(int first, int last);
  BYTE* BufferData(int index) const { return ringBase_ + static_cast<ptrdiff_t>(index) * m_lSize; }
  BYTE* RingEnd() const { return BufferData(m_lCount); }

  BYTE* block_ = nullptr;                 // the one memory block: count + 1 buffers, the last a spare
  BYTE* ringBase_ = nullptr;              // buffer 0's data
  BYTE* next_ = nullptr;                  // the buffer GetBuffer hands out next
  std::vector<CMediaSample*> samples_;    // by buffer index; owned
  std::vector<CMediaSample*> freeSlots_;  // by buffer index: the sample when it is free, else null
  LONG freeCount_ = 0;
  uint32_t pending_ = 0;
  BYTE* windowStart_ = nullptr;
};

}  // namespace DMX
