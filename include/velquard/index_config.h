// An outside index that an application can hand the demultiplexer: an object listing, entry by entry, a
// picture's media time, number, byte position and picture type for one elementary stream. Seeks then start
// from the entry at or before the target, reverse play steps back by the index's "I" entries, and the
// index's last entry gives the duration. This header needs nothing but the Windows headers.
#pragma once

#include <oaidl.h>
#include <unknwn.h>
#include <windows.h>

// One entry of the index. The filter calls only GetTime, GetNumber, GetPosition and GetFrameType; the other
// slots are the application's.
struct IIndexEntry : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved1() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved2() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0;
  // Media time in 100 ns, high half first.
  virtual HRESULT STDMETHODCALLTYPE GetTime(DWORD* high, DWORD* low) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNumber(DWORD* number) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0;
  // Byte position in the input, high half first.
  virtual HRESULT STDMETHODCALLTYPE GetPosition(DWORD* high, DWORD* low) = 0;
  // "I", "P", "B" or "IDR"; the caller frees the text.
  virtual HRESULT STDMETHODCALLTYPE GetFrameType(BSTR* type) = 0;
};

// The index object, handed over as IUnknown and called through this table without QueryInterface.
struct IIndexSource : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved1() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved2() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved8() = 0;
  // Which stream the index is of: program, PID and stream_id, each when the object has it.
  virtual HRESULT STDMETHODCALLTYPE HasProgram(BOOL* has) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProgram(DWORD* program) = 0;
  virtual HRESULT STDMETHODCALLTYPE HasPID(BOOL* has) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPID(DWORD* pid) = 0;
  virtual HRESULT STDMETHODCALLTYPE HasStreamId(BOOL* has) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStreamId(DWORD* streamId) = 0;  // the low 8 bits
  virtual HRESULT STDMETHODCALLTYPE Reserved9() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved10() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) = 0;
  // The entry at index, counted from 0, with a reference for the caller.
  virtual HRESULT STDMETHODCALLTYPE GetEntry(DWORD index, IIndexEntry** entry) = 0;
};

// On the demultiplexer: installs the index (null clears it); S_OK while one is held from HasIndex. Set it
// after the input is connected: a disconnection drops it.
struct IIndexConfig : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetIndex(IUnknown* index) = 0;
  virtual HRESULT STDMETHODCALLTYPE HasIndex() = 0;
};

namespace velquard {

inline constexpr IID IID_IIndexConfig = {
    0xc6c40d1a, 0xf094, 0x4a6f, {0xa6, 0x9e, 0x3b, 0x93, 0x2f, 0x56, 0x24, 0x1c}};

}  // namespace velquard
