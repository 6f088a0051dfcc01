// Windows only. What every source of ours that feeds the module from memory shares: the IAsyncReader
// plumbing over one read function, and the output pin that offers a byte stream and hands its peer that
// reader. The tests' memory reader and the bench's reader say only how bytes are read and how long they are.
#pragma once

#include <strmif.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <atomic>

#include "dshow/base_pin.h"
#include "dshow/mem_allocator.h"

namespace vqtest {

class AsyncReaderBase : public IAsyncReader {
 public:
  virtual ~AsyncReaderBase() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IAsyncReader) {
      *out = static_cast<IAsyncReader*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The reader lives as long as its owner (a test's stack, a source filter), never by its count.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }

  HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* props,
                                             IMemAllocator** actual) override {
    IMemAllocator* allocator = preferred;
    if (allocator) {
      allocator->AddRef();
    } else {
      HRESULT hr = S_OK;
      auto* created = new CMemAllocator(L"memory reader", nullptr, &hr);
      created->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&allocator));
    }
    ALLOCATOR_PROPERTIES want = *props, got = {};
    if (want.cbAlign == 0) want.cbAlign = 1;
    if (HRESULT hr = allocator->SetProperties(&want, &got); FAILED(hr)) {
      allocator->Release();
      return hr;
    }
    *actual = allocator;
    return S_OK;
  }
  // Only the synchronous reads are served here; a reader that serves requests overrides these.
  HRESULT STDMETHODCALLTYPE Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE WaitForNext(DWORD, IMediaSample** sample, DWORD_PTR* cookie) override {
    *sample = nullptr;
    *cookie = 0;
    return VFW_E_TIMEOUT;
  }
  // The sample's times carry its byte range, in units of 10^7 a byte.
  HRESULT STDMETHODCALLTYPE SyncReadAligned(IMediaSample* sample) override {
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    LONG read = 0;
    const HRESULT hr =
        ReadAt(start / 10'000'000, static_cast<LONG>((stop - start) / 10'000'000), data, &read);
    if (SUCCEEDED(hr)) sample->SetActualDataLength(read);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG position, LONG length, BYTE* buffer) override {
    LONG read = 0;
    return ReadAt(position, length, buffer, &read);
  }
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }

 protected:
  // Reads up to length bytes at position into out and says how many in *read: S_OK for all of them,
  // S_FALSE for fewer (the end of the input), a failure code for none.
  virtual HRESULT ReadAt(LONGLONG position, LONG length, BYTE* out, LONG* read) = 0;

 private:
  std::atomic<ULONG> refs_{1};
};

// The one output pin of a memory source: a byte stream, and the reader behind IAsyncReader.
class AsyncReaderPin final : public CBasePin {
 public:
  AsyncReaderPin(CBaseFilter* filter, CCritSec* lock, IAsyncReader* reader, HRESULT* phr)
      : CBasePin(L"memory source pin", filter, lock, phr, L"Output", PINDIR_OUTPUT), reader_(reader) {}

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IAsyncReader) {
      *ppv = reader_;
      reader_->AddRef();
      return S_OK;
    }
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT CheckMediaType(const CMediaType* type) override {
    return *type->Type() == MEDIATYPE_Stream ? S_OK : S_FALSE;
  }
  HRESULT GetMediaType(int position, CMediaType* type) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    type->InitMediaType();
    type->SetType(&MEDIATYPE_Stream);
    type->SetSubtype(&GUID_NULL);
    return S_OK;
  }
  // A pull source is flushed through its reader, never through its pin.
  STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }

 private:
  IAsyncReader* reader_;
};

}  // namespace vqtest
