// CMemAllocator is the plain memory allocator: all buffers in one block of virtual memory, one
// CMediaSample per buffer, built on commit when the properties changed and kept across decommits; the
// memory goes with the allocator (or with the next change of properties).
#pragma once

#include "dshow/base_allocator.h"

class CMemAllocator : public CBaseAllocator {
 public:
  CMemAllocator(const wchar_t* name, IUnknown* outer, HRESULT* phr);
  ~CMemAllocator() override;

  // Rounds the buffer size (with prefix) up to the alignment, which must divide the system's allocation
  // granularity.
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;

  static CUnknown* CALLBACK CreateInstance(IUnknown* outer, HRESULT* phr);

 protected:
  HRESULT Alloc() override;
  // Keeps the buffers: they are reused by the next commit.
  void Free() override {}
  // Deletes every sample and the memory block. Called with m_cs held and every sample free.
  void ReallyFree();

  BYTE* m_pBuffer = nullptr;
};
