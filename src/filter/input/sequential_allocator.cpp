/*
 * Runs a ring of equal buffers that the reader fills and the parser empties. GetBuffer hands out
 * only the buffer at next_; Append adds its filled bytes to the window and takes a reference, Peek
 * shows the window, and Consume drops bytes from the front and releases the buffers passed, which
 * come back through ReleaseBuffer. When the window's end meets the ring's end, Consume calls Wrap.
 * Slots and commit flags change under m_cs, which GetBuffer leaves before it waits.
 */
#include "filter/input/sequential_allocator.h"

#include <vfwmsgs.h>

#include <cstring>
#include <new>

namespace DMX {

CSequentialAllocator::CSequentialAllocator(HRESULT* phr)
    : CMemAllocator(L"CSequential Allocator", nullptr, phr) {}

CSequentialAllocator::~CSequentialAllocator() {
  // Free does nothing here, so decommitting keeps the memory; only ReallyFree gives it up, from
  // here or when Alloc rebuilds the ring or fails.
  Decommit();
  CAutoLock lock(&m_cs);
  ReallyFree();
}

// --- IMemAllocator -----------------------------------------------------------------------------------------

STDMETHODIMP CSequentialAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                                 ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  // A source may pass one structure for both: the request is read before anything is written.
  const ALLOCATOR_PROPERTIES want = *request;
  CAutoLock lock(&m_cs);
  *actual = ALLOCATOR_PROPERTIES{};
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  // With the usual granularity of 65536, an alignment of 4096 passes (65536 & 4095 is 0) and
  // 131072 is refused.
  if (want.cbAlign <= 0 || (info.dwAllocationGranularity & static_cast<DWORD>(want.cbAlign - 1)) != 0)
    return VFW_E_BADALIGN;
  if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
  // IndexFromPointer divides by m_lSize, so a new size while samples are out would lead them back
  // to the wrong slots.
  if (freeCount_ < m_lAllocated) return VFW_E_BUFFERS_OUTSTANDING;
  if (want.cBuffers < 0 || want.cbBuffer < 0 || want.cbPrefix < 0) return E_INVALIDARG;
  // Prefix and data are rounded up together, then the prefix is taken off again: 1000 bytes
  // without prefix at alignment 512 become 1024, but with a prefix of 24 they stay 1000.
  LONG size = want.cbBuffer + want.cbPrefix;
  if (want.cbAlign > 1) size = (size + want.cbAlign - 1) & ~(want.cbAlign - 1);
  m_lSize = size - want.cbPrefix;
  m_lCount = want.cBuffers;
  m_lAlignment = want.cbAlign;
  m_lPrefix = want.cbPrefix;
  m_bChanged = TRUE;
  *actual = {m_lCount, m_lSize, m_lAlignment, m_lPrefix};
  return S_OK;
}

HRESULT CSequentialAllocator::Alloc() {
  CAutoLock lock(&m_cs);
  if (m_lCount < 1 || m_lSize < 1 || m_lAlignment < 1) return VFW_E_SIZENOTSET;
  // Unchanged properties keep block, samples and next_ as they are, so a new commit goes on where
  // the ring stood.
  if (!m_bChanged) return S_FALSE;
  if (block_) ReallyFree();

  LONG stride = m_lPrefix + m_lSize;
  if (m_lAlignment > 1) stride = (stride + m_lAlignment - 1) & ~(m_lAlignment - 1);
  // The product is formed in 64 bits so that it cannot wrap before the limit is checked: at a
  // stride of 65536, 32766 buffers pass, while 32767 need exactly 2^31 bytes and are refused.
  const auto total = static_cast<unsigned long long>(stride) * static_cast<unsigned long long>(m_lCount + 1);
  if (total > 0x7FFFFFFFull) return E_OUTOFMEMORY;
  // VirtualAlloc hands out zeroed pages.
  block_ = static_cast<BYTE*>(
      VirtualAlloc(nullptr, static_cast<SIZE_T>(total), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (!block_) return E_OUTOFMEMORY;
  ringBase_ = block_ + m_lPrefix;

  HRESULT hr = S_OK;
  try {
    // Null entries first: if a later sample cannot be made, ReallyFree deletes those that exist
    // and passes over the rest.
    samples_.assign(static_cast<size_t>(m_lCount), nullptr);
    freeSlots_.assign(static_cast<size_t>(m_lCount), nullptr);
  } catch (const std::bad_alloc&) {
    ReallyFree();
    return E_OUTOFMEMORY;
  }
  for (LONG i = 0; i < m_lCount; ++i) {
    auto* sample = new (std::nothrow) CMediaSample(nullptr, this, &hr, BufferData(i), m_lSize);
    if (!sample) {
      ReallyFree();
      return E_OUTOFMEMORY;
    }
    samples_[static_cast<size_t>(i)] = sample;
    freeSlots_[static_cast<size_t>(i)] = sample;
    ++freeCount_;
    ++m_lAllocated;
  }
  // Cleared only now, so that after an early failure the next Alloc tries again instead of
  // returning S_FALSE.
  m_bChanged = FALSE;
  windowStart_ = next_ = ringBase_;
  return hr;
}

void CSequentialAllocator::ReallyFree() {
  for (CMediaSample*& sample : samples_) {
    delete sample;
    sample = nullptr;
  }
  samples_.clear();
  freeSlots_.clear();
  freeCount_ = 0;
  m_lAllocated = 0;
  if (block_) VirtualFree(block_, 0, MEM_RELEASE);
  block_ = ringBase_ = next_ = windowStart_ = nullptr;
  pending_ = 0;
}

STDMETHODIMP CSequentialAllocator::GetBuffer(IMediaSample** out, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) {
  if (!out) return E_POINTER;
  for (;;) {
    *out = nullptr;
    CMediaSample* sample = nullptr;
    {
      CAutoLock lock(&m_cs);
      if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
      const auto index = static_cast<size_t>(IndexFromPointer(next_));
      sample = freeSlots_[index];
      if (sample) {
        freeSlots_[index] = nullptr;
        --freeCount_;
        if (pending_ == 0) windowStart_ = next_;
        next_ += m_lSize;
        if (next_ == RingEnd()) next_ = ringBase_;
      } else {
        // Only the buffer in ring order will do; others that are free wake whoever waits for them.
        if (freeCount_ > 0) NotifySample();
        // Counted before the lock is left, so that a ReleaseBuffer that comes in before the wait
        // begins already sees a waiter.
        ++m_lWaiting;
      }
    }
    if (sample) {
      sample->AddRef();
      *out = sample;
      return S_OK;
    }
    WaitForSample();
  }
}

STDMETHODIMP CSequentialAllocator::ReleaseBuffer(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  bool releaseSelf = false;
  IMemAllocatorNotifyCallbackTemp* notify = nullptr;
  {
    CAutoLock lock(&m_cs);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const int index = IndexFromPointer(data);
    // A slot that is already filled is left alone, so freeCount_ counts each buffer once and can
    // be compared with m_lAllocated.
    if (index >= 0 && index < m_lCount && !freeSlots_[static_cast<size_t>(index)]) {
      freeSlots_[static_cast<size_t>(index)] = static_cast<CMediaSample*>(sample);
      ++freeCount_;
    }
    if (m_lWaiting != 0) NotifySample();
    if (m_bDecommitInProgress && freeCount_ == m_lAllocated) {
      Free();
      m_bDecommitInProgress = FALSE;
      releaseSelf = true;
    }
    notify = TakeNotify();
  }
  // Done after the lock is left: giving up the allocator's reference to itself may destroy it, and
  // m_cs with it.
  FinishRelease(notify, releaseSelf);
  return S_OK;
}

STDMETHODIMP CSequentialAllocator::Decommit() {
  bool releaseSelf = false;
  {
    CAutoLock lock(&m_cs);
    if (!m_bCommitted) return S_OK;
    // Cleared before the waiters are woken, so that they find VFW_E_NOT_COMMITTED in GetBuffer
    // instead of waiting again.
    m_bCommitted = FALSE;
    if (freeCount_ == m_lAllocated) {
      Free();
      releaseSelf = true;
    } else {
      m_bDecommitInProgress = TRUE;
    }
    if (m_lWaiting != 0) NotifySample();
  }
  if (releaseSelf) NonDelegatingRelease();
  return S_OK;
}

STDMETHODIMP CSequentialAllocator::GetFreeCount(LONG* free) {
  if (!free) return E_POINTER;
  CAutoLock lock(&m_cs);
  *free = m_lCount - m_lAllocated + freeCount_;
  return S_OK;
}

// --- The window --------------------------------------------------------------------------------------------

uint32_t CSequentialAllocator::BuffersHandedOutAfter(const BYTE* address) {
  CAutoLock lock(&m_cs);
  if (m_lCount <= 0 || !ringBase_) return 0;
  int held = IndexFromPointer(address);
  if (address < ringBase_) held = m_lCount - 1;  // the tail copied before buffer 0 continues the last one
  if (held < 0 || held >= m_lCount) return 0;
  const int next = IndexFromPointer(next_);
  // With 8 buffers, a byte in buffer 6 and next_ at buffer 1, (1 - 6 - 1 + 16) % 8 is 2: buffers 7
  // and 0. Adding twice the count keeps the dividend positive when next_ has wrapped.
  return static_cast<uint32_t>((next - held - 1 + 2 * m_lCount) % m_lCount);
}

uint32_t CSequentialAllocator::Append(IMediaSample* sample) {
  const LONG length = sample->GetActualDataLength();
  if (length <= 0) return 0;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  // The sample must continue the window; an empty window starts at it.
  if (pending_ == 0) {
    windowStart_ = data;
  } else if (data != windowStart_ + pending_) {
    return 0;
  }
  // The window's own reference, which keeps the buffer from being refilled until Consume or Wrap
  // releases it. A sample refused above gets none.
  sample->AddRef();
  pending_ += static_cast<uint32_t>(length);
  return static_cast<uint32_t>(length);
}

BYTE* CSequentialAllocator::Peek(uint32_t* pending) const {
  *pending = pending_;
  return windowStart_;
}

void CSequentialAllocator::ReleaseWindowBuffers(int first, int last) {
  for (int i = first; i <= last; ++i) {
    if (i >= 0 && i < m_lCount) samples_[static_cast<size_t>(i)]->Release();
  }
}

HRESULT CSequentialAllocator::Consume(uint32_t n) {
  if (!ringBase_) return S_OK;
  if (n > pending_) n = pending_;
  const int first = IndexFromPointer(windowStart_);
  int passed = IndexFromPointer(windowStart_ + n);
  pending_ -= n;
  windowStart_ += n;
  if (pending_ == 0 && (windowStart_ - ringBase_) % m_lSize != 0) {
    // The rest of this buffer is given up: the window starts where the next buffer's data will begin.
    ++passed;
    windowStart_ = BufferData(passed);
  }
  // The buffer the window now starts in stays held. With 4096-byte buffers, a window from 100 that
  // drops 8000 bytes starts at 8100, in buffer 1, so only buffer 0 is released.
  ReleaseWindowBuffers(first, passed - 1);
  return windowStart_ + pending_ == RingEnd() ? Wrap() : S_OK;
}

HRESULT CSequentialAllocator::Wrap() {
  if (pending_ == 0) {
    windowStart_ = next_ = ringBase_;
    return S_OK;
  }
  // Rounded up to whole buffers: with 4096-byte buffers, a tail of 5000 bytes needs 2 and is
  // copied to offset 3192, so that it ends at 8192, where buffer 2 begins.
  const int needed =
      static_cast<int>((static_cast<uint32_t>(m_lSize) + pending_ - 1) / static_cast<uint32_t>(m_lSize));
  const int tailFirst = IndexFromPointer(windowStart_);
  const int tailLast = IndexFromPointer(windowStart_ + pending_) - 1;
  // The buffers at the ring start must not be the tail's own: such a tail could never move.
  if (needed > tailFirst) return VFW_E_BUFFER_OVERFLOW;
  std::vector<IMediaSample*> taken;
  taken.reserve(static_cast<size_t>(needed));
  for (int i = 0; i < needed; ++i) {
    IMediaSample* sample = nullptr;
    // May wait until the output side returns the buffer. The target below counts on getting
    // buffers 0 to needed - 1, so next_ must stand at the ring's start.
    if (HRESULT hr = GetBuffer(&sample, nullptr, nullptr, 0); FAILED(hr)) {
      for (IMediaSample* s : taken) s->Release();
      return hr;
    }
    taken.push_back(sample);
  }
  BYTE* target = BufferData(needed) - pending_;
  std::memmove(target, windowStart_, pending_);
  windowStart_ = target;
  // The references from GetBuffer now hold the moved tail, so those on its old buffers can go, but
  // only after the copy.
  ReleaseWindowBuffers(tailFirst, tailLast);
  return S_OK;
}

void CSequentialAllocator::Flush() {
  bool active = false;
  {
    CAutoLock lock(&m_cs);
    active = m_bCommitted || m_bDecommitInProgress;
  }
  // Dropping everything empties the window, so a Wrap from here only resets the pointers and never
  // waits for a buffer.
  if (active) Consume(pending_);
}

}  // namespace DMX
