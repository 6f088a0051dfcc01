#include "dshow/filter_registration.h"

#include <uuids.h>

#include "dshow/com_ptr.h"

namespace {

// The older mapper: the filter, then each pin and each of its media types.
HRESULT RegisterWithFilterMapper(IFilterMapper* mapper, const AMOVIESETUP_FILTER& setup, bool reg) {
  if (!reg) return mapper->UnregisterFilter(*setup.clsID);
  HRESULT hr = mapper->RegisterFilter(*setup.clsID, setup.strName, setup.dwMerit);
  for (UINT p = 0; SUCCEEDED(hr) && p < setup.nPins; ++p) {
    const AMOVIESETUP_PIN& pin = setup.lpPin[p];
    hr = mapper->RegisterPin(*setup.clsID, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
                             pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : CLSID_NULL,
                             pin.strConnectsToPin);
    for (UINT t = 0; SUCCEEDED(hr) && t < pin.nMediaTypes; ++t) {
      hr = mapper->RegisterPinType(*setup.clsID, pin.strName, *pin.lpMediaType[t].clsMajorType,
                                   *pin.lpMediaType[t].clsMinorType);
    }
  }
  return hr;
}

}  // namespace

namespace dshow {

HRESULT RegisterFilterRecord(const AMOVIESETUP_FILTER& setup, bool reg) {
  ComPtr<IFilterMapper2> mapper2;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                mapper2.ReleaseAndGetVoidAddress());
  if (SUCCEEDED(hr)) {
    if (!reg) {
      hr = mapper2->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *setup.clsID);
      // Removing a filter that was never registered is not a failure.
      return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? S_OK : hr;
    }
    REGFILTER2 record = {};
    record.dwVersion = 1;
    record.dwMerit = setup.dwMerit;
    record.cPins = setup.nPins;
    record.rgPins = setup.lpPin;
    // No instance name: the mapper names the instance after the class identifier, which is what
    // UnregisterFilter looks for.
    return mapper2->RegisterFilter(*setup.clsID, setup.strName, nullptr, &CLSID_LegacyAmFilterCategory,
                                   nullptr, &record);
  }
  ComPtr<IFilterMapper> mapper;
  hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                        mapper.ReleaseAndGetVoidAddress());
  if (FAILED(hr)) return hr;
  hr = RegisterWithFilterMapper(mapper.Get(), setup, reg);
  return !reg && hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? S_OK : hr;
}

}  // namespace dshow
