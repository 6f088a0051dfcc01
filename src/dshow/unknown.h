// CUnknown is the COM identity of every object of the base classes: a reference count, aggregation
// through a controlling IUnknown, and the module's object count that DllCanUnloadNow reads. A derived
// class puts DECLARE_IUNKNOWN in its public section and answers its interfaces in
// NonDelegatingQueryInterface.
#pragma once

#include <unknwn.h>
#include <vfwmsgs.h>
#include <windows.h>

#include <atomic>

// The inner, non-delegating IUnknown of an aggregatable object. Its three slots match IUnknown's, so an
// object that is not aggregated uses it as its own IUnknown.
struct INonDelegatingUnknown {
  virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

namespace dshow {

// Live COM objects of this module plus server locks held through IClassFactory::LockServer.
class ModuleObjects {
 public:
  static LONG Count() { return count_.load(); }
  static void Increment() { ++count_; }
  static void Decrement() { --count_; }

 private:
  static inline std::atomic<LONG> count_{0};
};

}  // namespace dshow

// The module's instance handle: set by DllEntryPoint; null (the program's module) until then.
extern HINSTANCE g_hInst;

class CUnknown : public INonDelegatingUnknown {
 public:
  // name is a debugging label and may be null. outer is the controlling IUnknown when the object is
  // aggregated, else null. phr is left untouched: the constructor cannot fail.
  CUnknown(const wchar_t* name, IUnknown* outer, HRESULT* phr = nullptr);
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;

  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;
  virtual ~CUnknown();

  // The IUnknown that QueryInterface, AddRef and Release go to: the outer object, or this one.
  IUnknown* GetOwner() const { return owner_; }
  const wchar_t* ObjectName() const { return name_; }

 protected:
  std::atomic<LONG> m_cRef{0};

 private:
  const wchar_t* name_;
  IUnknown* owner_;
};

// Hands out an interface pointer with a reference added; the usual tail of NonDelegatingQueryInterface.
HRESULT GetInterface(IUnknown* unk, void** ppv);

// The IUnknown methods of a class derived from CUnknown, forwarded to its owner.
#define DECLARE_IUNKNOWN                                                  \
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {         \
    return GetOwner()->QueryInterface(riid, ppv);                         \
  }                                                                       \
  STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); } \
  STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }
