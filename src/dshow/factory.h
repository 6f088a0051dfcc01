// Module entry of a filter module: the factory table that the module defines (g_Templates,
// g_cTemplates), the class objects served from it, the filter registration records, and the entry points
// DllGetClassObject, DllCanUnloadNow, DllEntryPoint and AMovieDllRegisterServer2. The module exports the
// Dll* functions itself (through its definition file).
#pragma once

#include <strmif.h>
#include <windows.h>

#include "dshow/filter_registration.h"
#include "dshow/unknown.h"

using LPFNNewCOMObject = CUnknown*(CALLBACK*)(IUnknown* outer, HRESULT* phr);
using LPFNInitRoutine = void(CALLBACK*)(BOOL loading, const CLSID* clsid);

// One class the module serves: its name, class identifier, creation function, optional init routine
// (called at process attach and detach) and optional filter registration record.
class CFactoryTemplate {
 public:
  const WCHAR* m_Name;
  const CLSID* m_ClsID;
  LPFNNewCOMObject m_lpfnNew;
  LPFNInitRoutine m_lpfnInit;
  const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

  BOOL IsClassID(REFCLSID clsid) const { return *m_ClsID == clsid; }
  CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr) const { return m_lpfnNew(outer, phr); }
};

// Defined by the module.
extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
STDAPI DllCanUnloadNow();
extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE instance, ULONG reason, LPVOID reserved);

// Registers (TRUE) or removes (FALSE) every table entry as an in-process server and every entry with a
// registration record as a filter (IFilterMapper2, or IFilterMapper where that cannot be created).
STDAPI AMovieDllRegisterServer2(BOOL bRegister);
