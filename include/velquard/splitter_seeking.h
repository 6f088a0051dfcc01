// Seek and duration callbacks that an application can hand the demultiplexer when it already knows where
// the pictures of a file lie. They are plain C functions, called on the seeking thread.
#pragma once

#include <unknwn.h>
#include <windows.h>

#include <cstdint>

namespace velquard {

// The record the entry callback fills: 132 bytes. The filter clears the first 129, sets `set` to 1 and
// `index`, and reads time, position and length; the rest belongs to the application.
#pragma pack(push, 4)
struct SplitterSeekEntry {
  uint32_t set;
  uint32_t index;
  int64_t time;  // 100 ns
  uint8_t reserved16[8];
  int64_t position;  // byte offset in the input
  int64_t length;    // bytes
  uint8_t application[92];
};
#pragma pack(pop)
static_assert(sizeof(SplitterSeekEntry) == 132);

// The entry index for a time (100 ns, relative to the start of the stream being sought).
using SplitterIndexCallback = uint32_t(__cdecl*)(LONGLONG time, void* context);
// Fills the record of an entry; non-zero when it was found.
using SplitterEntryCallback = uint8_t(__cdecl*)(uint32_t index, SplitterSeekEntry* entry, void* context);
// The duration of the input in seconds. It receives the address of the slot that holds its context.
using SplitterDurationCallback = double(__cdecl*)(void** contextSlot);

inline constexpr IID IID_IMPEGSplitterSeeking = {
    0xc87feee9, 0x2b27, 0x4077, {0x93, 0xe7, 0x63, 0x10, 0xd1, 0x9f, 0x41, 0x6c}};

}  // namespace velquard

struct IMPEGSplitterSeeking : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved(DWORD, DWORD) = 0;
  // Each setter replaces the stored pair; a null function removes that callback.
  virtual HRESULT STDMETHODCALLTYPE SetDurationCallback(velquard::SplitterDurationCallback callback,
                                                        void* context) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetIndexCallback(velquard::SplitterIndexCallback callback,
                                                     void* context) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetEntryCallback(velquard::SplitterEntryCallback callback,
                                                     void* context) = 0;
};

// clang-format off
__CRT_UUID_DECL(IMPEGSplitterSeeking, 0xc87feee9, 0x2b27, 0x4077, 0x93, 0xe7, 0x63, 0x10, 0xd1, 0x9f, 0x41, 0x6c)
// clang-format on
