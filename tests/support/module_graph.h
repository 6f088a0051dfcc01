// Windows only. Helpers for tests of velquard.ax in a real filter graph: the module's path (given by the
// build), registering it with regsvr32, paths as Windows programs see them, the stock file source, and the
// pins of a filter.
#pragma once

#include <control.h>
#include <strmif.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dshow/com_ptr.h"

#include <uuids.h>

namespace vqtest {

// A path of this machine's file system as a Windows program opens it.
inline std::wstring WindowsPath(const std::filesystem::path& path) {
  std::wstring text = path.wstring();
  for (wchar_t& c : text) {
    if (c == L'/') c = L'\\';
  }
  if (!text.empty() && text[0] == L'\\') text = L"Z:" + text;
  return text;
}

inline std::wstring ModulePath() { return WindowsPath(VELQUARD_MODULE_PATH); }

// Runs regsvr32 on the module silently; its exit code.
inline DWORD Regsvr32(bool unregister) {
  std::wstring command = L"regsvr32.exe /s ";
  if (unregister) command += L"/u ";
  command += L"\"" + ModulePath() + L"\"";
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return static_cast<DWORD>(-1);
  WaitForSingleObject(process.hProcess, 60000);
  DWORD code = static_cast<DWORD>(-1);
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

inline std::vector<dshow::ComPtr<IPin>> Pins(IBaseFilter* filter, PIN_DIRECTION wanted) {
  std::vector<dshow::ComPtr<IPin>> out;
  dshow::ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.ReleaseAndGetAddressOf()))) return out;
  for (;;) {
    dshow::ComPtr<IPin> pin;
    if (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) != S_OK) return out;
    PIN_DIRECTION d;
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == wanted) out.push_back(pin);
  }
}

inline std::wstring PinName(IPin* pin) {
  PIN_INFO info = {};
  pin->QueryPinInfo(&info);
  if (info.pFilter) info.pFilter->Release();
  return info.achName;
}

template <class I>
dshow::ComPtr<I> Create(const CLSID& clsid, REFIID iid) {
  dshow::ComPtr<I> out;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out.ReleaseAndGetVoidAddress());
  return out;
}

// The stock file source over path, added to the graph; null when it cannot load the file.
inline dshow::ComPtr<IBaseFilter> AddFileSource(IGraphBuilder* graph, const std::filesystem::path& path) {
  auto source = Create<IBaseFilter>(CLSID_AsyncReader, IID_IBaseFilter);
  if (!source) return {};
  dshow::ComPtr<IFileSourceFilter> load;
  if (FAILED(source->QueryInterface(IID_IFileSourceFilter, load.ReleaseAndGetVoidAddress()))) return {};
  if (FAILED(graph->AddFilter(source.Get(), L"File Source"))) return {};
  if (FAILED(load->Load(WindowsPath(path).c_str(), nullptr))) return {};
  return source;
}

}  // namespace vqtest
