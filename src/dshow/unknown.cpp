#include "dshow/unknown.h"

HINSTANCE g_hInst = nullptr;

CUnknown::CUnknown(const wchar_t* name, IUnknown* outer, HRESULT* /*phr*/)
    : name_(name),
      owner_(outer ? outer : reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this))) {
  dshow::ModuleObjects::Increment();
}

CUnknown::~CUnknown() { dshow::ModuleObjects::Decrement(); }

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown) {
    // The inner unknown itself, whether or not the object is aggregated: this is what an aggregator asks
    // for when it creates the object.
    *ppv = static_cast<INonDelegatingUnknown*>(this);
    NonDelegatingAddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(++m_cRef); }

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease() {
  const LONG count = --m_cRef;
  if (count == 0) {
    // A destructor that takes and drops references on itself must not run into a second delete.
    m_cRef = 1;
    delete this;
    return 0;
  }
  return static_cast<ULONG>(count);
}

HRESULT GetInterface(IUnknown* unk, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = unk;
  unk->AddRef();
  return S_OK;
}
