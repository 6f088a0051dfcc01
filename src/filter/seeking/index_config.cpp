#include "filter/seeking/index_config.h"

#include <memory>
#include <new>

#include "config/win/bstr.h"
#include "dshow/com_ptr.h"
#include "navigation/index/nav_index_processor.h"
#include "navigation/seams/nav_index_source.h"
#include "stream_parsing/core/result_codes.h"

namespace DMX {
namespace {

int64_t Join(DWORD high, DWORD low) {
  return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

// The application's object as navigation reads it; it holds one reference on the object.
class ComIndexSource final : public NavIndexSource {
 public:
  explicit ComIndexSource(IIndexSource* source) : source_(source) {}

  SPL::Result HasProgram(bool* has) override { return Flag(&IIndexSource::HasProgram, has); }
  SPL::Result GetProgram(uint32_t* program) override { return Number(&IIndexSource::GetProgram, program); }
  SPL::Result HasPID(bool* has) override { return Flag(&IIndexSource::HasPID, has); }
  SPL::Result GetPID(uint32_t* pid) override { return Number(&IIndexSource::GetPID, pid); }
  SPL::Result HasStreamId(bool* has) override { return Flag(&IIndexSource::HasStreamId, has); }
  SPL::Result GetStreamId(uint32_t* id) override { return Number(&IIndexSource::GetStreamId, id); }
  SPL::Result GetCount(uint32_t* count) override { return Number(&IIndexSource::GetCount, count); }

  bool GetEntry(uint32_t index, NavIndexSourceEntry* entry) override {
    dshow::ComPtr<IIndexEntry> e;
    if (source_->GetEntry(index, e.ReleaseAndGetAddressOf()) != S_OK || !e) return false;
    *entry = {};
    DWORD high = 0, low = 0;
    if (e->GetTime(&high, &low) == S_OK) entry->time = Join(high, low);
    DWORD number = 0;
    if (e->GetNumber(&number) == S_OK) entry->number = number;
    high = low = 0;
    if (e->GetPosition(&high, &low) == S_OK) entry->position = Join(high, low);
    ModuleConfig::UniqueBstr type;
    if (e->GetFrameType(type.Out()) == S_OK && type.Get())
      entry->frameType = ModuleConfig::WideToAnsi(type.Get());
    return true;
  }

 private:
  SPL::Result Flag(HRESULT (STDMETHODCALLTYPE IIndexSource::*get)(BOOL*), bool* out) {
    BOOL value = FALSE;
    const HRESULT hr = (source_.Get()->*get)(&value);
    *out = value != FALSE;
    return hr;
  }
  SPL::Result Number(HRESULT (STDMETHODCALLTYPE IIndexSource::*get)(DWORD*), uint32_t* out) {
    DWORD value = 0;
    const HRESULT hr = (source_.Get()->*get)(&value);
    *out = value;
    return hr;
  }

  dshow::ComPtr<IIndexSource> source_;
};

}  // namespace

HRESULT IndexConfigImpl::Query(void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = static_cast<IIndexConfig*>(this);
  owner_->AddRef();
  return S_OK;
}

STDMETHODIMP IndexConfigImpl::SetIndex(IUnknown* index) {
  CAutoLock lock(lock_);
  return SPL::Guarded([&]() -> HRESULT {
    if (!index) return index_->SetIndex(nullptr);
    // The object is called through the index table as it is, without QueryInterface.
    auto source =
        std::unique_ptr<NavIndexSource>(new (std::nothrow) ComIndexSource(static_cast<IIndexSource*>(index)));
    if (!source) return E_OUTOFMEMORY;
    return index_->SetIndex(std::move(source));
  });
}

STDMETHODIMP IndexConfigImpl::HasIndex() {
  CAutoLock lock(lock_);
  return index_->HasIndex();
}

}  // namespace DMX
