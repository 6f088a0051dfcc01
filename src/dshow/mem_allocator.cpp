#include "dshow/mem_allocator.h"

#include <new>

CMemAllocator::CMemAllocator(const wchar_t* name, IUnknown* outer, HRESULT* phr)
    : CBaseAllocator(name, outer, phr) {}

CMemAllocator::~CMemAllocator() {
  Decommit();
  CAutoLock lock(&m_cs);
  ReallyFree();
}

CUnknown* CALLBACK CMemAllocator::CreateInstance(IUnknown* outer, HRESULT* phr) {
  auto* allocator = new (std::nothrow) CMemAllocator(L"CMemAllocator", outer, phr);
  if (!allocator && phr) *phr = E_OUTOFMEMORY;
  return allocator;
}

STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  // One structure may serve for both: the request is read before anything is written.
  const ALLOCATOR_PROPERTIES want = *request;
  CAutoLock lock(&m_cs);
  *actual = ALLOCATOR_PROPERTIES{};
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  if (want.cbAlign <= 0 || (want.cbAlign & (want.cbAlign - 1)) != 0 ||
      (info.dwAllocationGranularity & static_cast<DWORD>(want.cbAlign - 1)) != 0) {
    return VFW_E_BADALIGN;
  }
  if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
  if (m_lAllocated != m_lFree.GetCount()) return VFW_E_BUFFERS_OUTSTANDING;
  if (want.cBuffers < 0 || want.cbBuffer < 0 || want.cbPrefix < 0) return E_INVALIDARG;
  LONG size = want.cbBuffer + want.cbPrefix;
  if (want.cbAlign > 1) size = (size + want.cbAlign - 1) & ~(want.cbAlign - 1);
  m_lCount = want.cBuffers;
  m_lSize = size - want.cbPrefix;
  m_lAlignment = want.cbAlign;
  m_lPrefix = want.cbPrefix;
  m_bChanged = TRUE;
  actual->cBuffers = m_lCount;
  actual->cbBuffer = m_lSize;
  actual->cbAlign = m_lAlignment;
  actual->cbPrefix = m_lPrefix;
  return S_OK;
}

HRESULT CMemAllocator::Alloc() {
  HRESULT hr = CBaseAllocator::Alloc();
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) return S_OK;  // the buffers of the last commit still fit
  ReallyFree();
  const LONG stride = m_lSize + m_lPrefix;
  const auto total = static_cast<unsigned long long>(stride) * static_cast<unsigned long long>(m_lCount);
  if (total > 0x7FFFFFFFull) return E_OUTOFMEMORY;
  m_pBuffer = static_cast<BYTE*>(
      VirtualAlloc(nullptr, static_cast<SIZE_T>(total), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (!m_pBuffer) return E_OUTOFMEMORY;
  for (LONG i = 0; i < m_lCount; ++i) {
    auto* sample = new (std::nothrow) CMediaSample(
        L"CMemAllocator sample", this, &hr, m_pBuffer + static_cast<SIZE_T>(i) * stride + m_lPrefix, m_lSize);
    if (!sample) {
      ReallyFree();
      return E_OUTOFMEMORY;
    }
    m_lFree.Add(sample);
    ++m_lAllocated;
  }
  m_bChanged = FALSE;
  return S_OK;
}

void CMemAllocator::ReallyFree() {
  while (CMediaSample* sample = m_lFree.RemoveHead()) delete sample;
  m_lAllocated = 0;
  if (m_pBuffer) {
    VirtualFree(m_pBuffer, 0, MEM_RELEASE);
    m_pBuffer = nullptr;
  }
}
