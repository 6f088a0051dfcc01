// The filter registration records (AMOVIESETUP_*) and their registration with the filter mapper, used by
// AMovieDllRegisterServer2 and by IAMovieSetup on a filter. Apart from the factory table, so that a filter
// links without one.
#pragma once

#include <strmif.h>
#include <windows.h>

// The layouts are the mapper's own.
using AMOVIESETUP_MEDIATYPE = REGPINTYPES;
using AMOVIESETUP_PIN = REGFILTERPINS;
struct AMOVIESETUP_FILTER {
  const CLSID* clsID;
  const WCHAR* strName;
  DWORD dwMerit;
  UINT nPins;
  const AMOVIESETUP_PIN* lpPin;
};

namespace dshow {

// Registers (reg) or removes one filter: IFilterMapper2 in the legacy filter category, or IFilterMapper
// where that cannot be created. Removing a filter that is not registered succeeds. COM must be initialised.
HRESULT RegisterFilterRecord(const AMOVIESETUP_FILTER& setup, bool reg);

}  // namespace dshow
