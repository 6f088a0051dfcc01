// CMediaSample is a media sample over a buffer that its allocator owns: pointer, size, actual length,
// times, flags and an optional media type. Its reference count is its own; when the last reference goes
// it forgets flags, times and media type and returns itself to the allocator (ReleaseBuffer).
//
// A sample is written by the thread that fills it and by the thread that releases it, often two cores. It
// starts on a cache line of its own and keeps on that first line everything that a sample's trip writes
// (window, flags, times, reference count, free-list link); the second line holds what is seldom anything
// but its default (type-specific flags, stream id, media type), which a release writes only when it was
// changed, so that the line stays shared between the cores and only one line travels per trip.
#pragma once

#include <strmif.h>
#include <vfwmsgs.h>
#include <windows.h>

#include <atomic>

#include "dshow/prefetch.h"

class CBaseAllocator;

class alignas(dshow::kCacheLineSize) CMediaSample : public IMediaSample2 {
 public:
  // buffer and length may be set later with SetPointer. phr is left untouched: this cannot fail.
  CMediaSample(const wchar_t* name, CBaseAllocator* allocator, HRESULT* phr, BYTE* buffer = nullptr,
               LONG length = 0);
  virtual ~CMediaSample();
  CMediaSample(const CMediaSample&) = delete;
  CMediaSample& operator=(const CMediaSample&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // n references taken or given back at once, by a holder that hands them on one at a time; the last one
  // given back ends the sample's use as Release does.
  void AddRefs(LONG n) { m_cRef.fetch_add(n, std::memory_order_relaxed); }
  // The first reference of a sample that nobody holds (new, or back on its allocator's free list), for the
  // allocator that hands it out: a plain store, where AddRef is an interlocked operation.
  void TakeFirstReference() { m_cRef.store(1, std::memory_order_relaxed); }
  void ReleaseRefs(LONG n) {
    if (n <= 0) return;
    if (n > 1) m_cRef.fetch_sub(n - 1, std::memory_order_acq_rel);
    Release();
  }

  STDMETHODIMP GetPointer(BYTE** buffer) override;
  STDMETHODIMP_(LONG) GetSize() override;
  STDMETHODIMP GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
  STDMETHODIMP SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
  STDMETHODIMP IsSyncPoint() override;
  STDMETHODIMP SetSyncPoint(BOOL value) override;
  STDMETHODIMP IsPreroll() override;
  STDMETHODIMP SetPreroll(BOOL value) override;
  STDMETHODIMP_(LONG) GetActualDataLength() override;
  STDMETHODIMP SetActualDataLength(LONG length) override;
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** type) override;
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP IsDiscontinuity() override;
  STDMETHODIMP SetDiscontinuity(BOOL value) override;
  STDMETHODIMP GetMediaTime(LONGLONG* start, LONGLONG* end) override;
  STDMETHODIMP SetMediaTime(LONGLONG* start, LONGLONG* end) override;
  STDMETHODIMP GetProperties(DWORD size, BYTE* properties) override;
  STDMETHODIMP SetProperties(DWORD size, const BYTE* properties) override;

  // Points the sample at another window: pointer, size and actual length.
  HRESULT SetPointer(BYTE* buffer, LONG length) {
    if (length < 0) return VFW_E_BUFFER_OVERFLOW;
    m_pBuffer = buffer;
    m_cbBuffer = length;
    m_lActual = length;
    return S_OK;
  }
  // What a demultiplexer's allocator gives a sample it has just handed out, in one step and without a call
  // through the interface: the media times (position, position); when timed, the time (time, time + 1) and
  // a sync point; and the discontinuity flag. Other flags and times stay as they were.
  void StampRange(LONGLONG position, bool timed, REFERENCE_TIME time, bool discontinuity) {
    m_MediaStart = m_MediaEnd = position;
    DWORD flags = (m_dwFlags & ~static_cast<DWORD>(AM_SAMPLE_DATADISCONTINUITY)) | kMediaTimeValid;
    if (timed) {
      m_Start = time;
      m_End = time + 1;
      flags |= AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID | AM_SAMPLE_SPLICEPOINT;
    }
    if (discontinuity) flags |= AM_SAMPLE_DATADISCONTINUITY;
    m_dwFlags = flags;
  }

  // Free-list link for the allocator.
  CMediaSample* m_pNext = nullptr;

 protected:
  // The media times are set: a bit of m_dwFlags that no AM_SAMPLE_* flag uses, never shown outside.
  static constexpr DWORD kMediaTimeValid = 0x80000000u;

  // The first cache line: what every trip of the sample writes.
  BYTE* m_pBuffer;
  LONG m_cbBuffer;
  LONG m_lActual;
  DWORD m_dwFlags = 0;  // AM_SAMPLE_* bits, and kMediaTimeValid
  REFERENCE_TIME m_Start = 0;
  REFERENCE_TIME m_End = 0;
  LONGLONG m_MediaStart = 0;
  LONGLONG m_MediaEnd = 0;
  CBaseAllocator* m_pAllocator;
  std::atomic<LONG> m_cRef{0};
  // The second: seldom changed.
  DWORD m_dwTypeSpecificFlags = 0;
  DWORD m_dwStreamId = AM_STREAM_MEDIA;
  AM_MEDIA_TYPE* m_pMediaType = nullptr;

 private:
  void Forget();
};
