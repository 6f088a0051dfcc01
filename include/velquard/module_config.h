// The configuration interfaces of the Velquard filters, for applications: named parameters behind
// IModuleConfig (which is also the filter's IPersistStream), each reachable as an IParamConfig, and the
// identifiers of the demultiplexer's eleven parameters. This header needs nothing but the Windows headers.
#pragma once

#include <oaidl.h>
#include <objidl.h>
#include <windows.h>

struct IParamConfig;
struct IModuleConfigListener;

// One named, typed parameter. Values cross as VARIANTs: VT_I4 for enumerations and switches, VT_UI4 for
// unsigned numbers, VT_I8 for times, VT_BSTR for texts.
struct IParamConfig : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetValue(const VARIANT* value, BOOL commit) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetValue(VARIANT* value, BOOL committed) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetVisible(BOOL visible) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVisible(BOOL* visible) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetParamID(GUID* id) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetName(BSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetReadOnly(BOOL* readOnly) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInfo(VARIANT* value, BSTR* valueName, BSTR* name, BOOL* readOnly,
                                            BOOL* visible) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDefault(VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRange(VARIANT* minimum, VARIANT* maximum, VARIANT* step) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetValidValues(LONG* count, VARIANT* values, BSTR* names) = 0;
  virtual HRESULT STDMETHODCALLTYPE ValueToName(VARIANT* value, BSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE NameToValue(LPCWSTR name, VARIANT* value) = 0;
};

// The parameters of one module, edited and then committed together.
struct IModuleConfig : public IPersistStream {
  virtual HRESULT STDMETHODCALLTYPE SetValue(const GUID* id, const VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetValue(const GUID* id, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetParamConfig(const GUID* id, IParamConfig** param) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsSupported(const GUID* id) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDefaults() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetParamIDs(LONG* count, GUID* ids) = 0;
  virtual HRESULT STDMETHODCALLTYPE CommitChanges(VARIANT* reason) = 0;
  virtual HRESULT STDMETHODCALLTYPE DiscardChanges() = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveToRegistry(HKEY root, BSTR path, BOOL perValue) = 0;
  virtual HRESULT STDMETHODCALLTYPE LoadFromRegistry(HKEY root, BSTR path, BOOL perValue) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddListener(IModuleConfigListener* listener) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveListener(IModuleConfigListener* listener) = 0;
};

// Implemented by a client that wants to hear which parameters a commit, discard or reset reported.
struct IModuleConfigListener : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnParamsChanged(ULONG count, const GUID* ids) = 0;
};

// clang-format off
__CRT_UUID_DECL(IParamConfig, 0x90c1fc3c, 0x9118, 0x4f5c, 0x8a, 0x8a, 0x01, 0xdf, 0xfd, 0x8e, 0xb5, 0xeb)
__CRT_UUID_DECL(IModuleConfig, 0x1543033f, 0xc7c4, 0x4109, 0x93, 0xc2, 0x3c, 0x0d, 0x0b, 0x46, 0x62, 0xb3)
__CRT_UUID_DECL(IModuleConfigListener, 0xb0cd068f, 0x351f, 0x425a, 0x83, 0x3e, 0x7e, 0x0e, 0xf2, 0xa6, 0xd2, 0xcd)
// clang-format on

namespace velquard {

inline constexpr IID IID_IParamConfig = {
    0x90c1fc3c, 0x9118, 0x4f5c, {0x8a, 0x8a, 0x01, 0xdf, 0xfd, 0x8e, 0xb5, 0xeb}};
inline constexpr IID IID_IModuleConfig = {
    0x1543033f, 0xc7c4, 0x4109, {0x93, 0xc2, 0x3c, 0x0d, 0x0b, 0x46, 0x62, 0xb3}};
inline constexpr IID IID_IModuleConfigListener = {
    0xb0cd068f, 0x351f, 0x425a, {0x83, 0x3e, 0x7e, 0x0e, 0xf2, 0xa6, 0xd2, 0xcd}};

// The demultiplexer's parameters, in the order of its parameter table.
namespace param {
// VT_I4, read-only: the detected input format (0 "UNKNOWN" ... 21 "DVD Subpictures").
inline constexpr GUID StreamType = {
    0xcb9b633c, 0xe3c6, 0x480d, {0xbc, 0x3f, 0xee, 0xec, 0xd7, 0x5f, 0x48, 0xfd}};
// VT_I4 0/1: create outputs for DVD subpicture streams.
inline constexpr GUID SubpictureSupport = {
    0xced2c248, 0x26f0, 0x4778, {0x89, 0x03, 0xa5, 0x38, 0x87, 0x76, 0x5b, 0x4f}};
// VT_I4: connect-time analysis, 0 "Normal" or 1 "Simple".
inline constexpr GUID InitMode = {
    0x243ef339, 0xd193, 0x470f, {0x83, 0xfa, 0xa4, 0xe9, 0x92, 0x07, 0x1c, 0x4c}};
// VT_UI4: bytes read by the detection at connection (default 4,194,304).
inline constexpr GUID InitDataLength = {
    0x885bf25f, 0x1f2d, 0x4288, {0x88, 0x61, 0xb8, 0xe7, 0xed, 0x37, 0x1d, 0x38}};
// VT_I4 0/1: seeks follow from time and bit rate, without searching.
inline constexpr GUID DisableNavigationScan = {
    0x3161fccd, 0xb3f8, 0x4572, {0xa7, 0x3c, 0x10, 0xb7, 0xea, 0x6c, 0x2e, 0x39}};
// VT_I4 0/1: the output pins offer no seeking.
inline constexpr GUID DisableNavigation = {
    0x4cfb5d3c, 0xc949, 0x4b05, {0xad, 0x99, 0x50, 0x91, 0x69, 0x1d, 0xa5, 0xdd}};
// VT_I4 0/1: navigate by presentation timestamps whenever a stream has them.
inline constexpr GUID AlwaysPTSNavigation = {
    0xbcf49b04, 0xa068, 0x413b, {0x95, 0x21, 0x09, 0x95, 0x08, 0xc8, 0xde, 0x2f}};
// VT_I4 0/1: as DisableNavigationScan, and no analysis at connection.
inline constexpr GUID DisableNavigationInitScan = {
    0xe794c956, 0xe398, 0x4263, {0x92, 0xd3, 0x4b, 0x7b, 0x86, 0x39, 0xa3, 0x3f}};
// VT_I8, 100 ns: a duration that replaces the computed one; not persisted.
inline constexpr GUID ExternalSpecifiedDuration = {
    0xac54c55b, 0xde3c, 0x4910, {0xa5, 0x96, 0xec, 0x22, 0x6f, 0x23, 0x82, 0x69}};
// VT_I8, 100 ns: a timestamp step larger than this is a jump (default 15,000,000).
inline constexpr GUID PTSJumpThreshold = {
    0x756c5282, 0xe56f, 0x4af1, {0x98, 0xb5, 0xf7, 0x89, 0xdc, 0x7d, 0x08, 0xef}};
// VT_I8, 100 ns, read-only: the start time of the first program, found at connection.
inline constexpr GUID BaseTime = {
    0x79491148, 0xcc5a, 0x4243, {0xa6, 0x79, 0x2b, 0xef, 0x59, 0xb8, 0x0e, 0xe8}};
}  // namespace param

}  // namespace velquard
