// The module's outer surface: the filter registration records that the filter mapper is given, the two
// creation functions of the filter object, and the removal of the per-user settings tree that
// registration and unregistration both perform.
#pragma once

#include <windows.h>

#include "dshow/filter_registration.h"
#include "dshow/unknown.h"

namespace DMX {

// "Tessaryn MPEG Demultiplexer", merit 0x800200, and "Tessaryn Stream Parser", merit 0x400000; both with
// the pins "Input", "Audio Output" and "Video Output".
extern const AMOVIESETUP_FILTER kDemultiplexerSetup;
extern const AMOVIESETUP_FILTER kStreamParserSetup;

CUnknown* CALLBACK CreateDemultiplexerInstance(IUnknown* outer, HRESULT* phr);
CUnknown* CALLBACK CreateStreamParserInstance(IUnknown* outer, HRESULT* phr);

// Deletes root\path with every key below it, deepest first; TRUE when it is gone (or was never there).
BOOL DeleteKeyTree(HKEY root, const wchar_t* path);
void DeleteSettingsTree();

}  // namespace DMX
