// Helpers of the media-type builders: a format block made in place (zero-filled, viewed as its leading
// structure), the refusal that leaves a type empty, and the picture-size bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "dshow/media_type.h"
#include "filter/media_types/media_type_builders.h"

namespace DMX::media_types {

// A zeroed block of sizeof(T) + extra bytes in the type; null when it cannot be allocated or its size does
// not fit the type's 32-bit length.
template <class T>
T* AllocFormat(CMediaType* mt, uint64_t extra) {
  const uint64_t size = sizeof(T) + extra;
  if (size > std::numeric_limits<ULONG>::max()) return nullptr;
  return reinterpret_cast<T*>(mt->AllocFormatBuffer(static_cast<ULONG>(size)));
}

// The type back to empty, and the code that says why.
inline HRESULT Refuse(CMediaType* mt, HRESULT hr) {
  mt->InitMediaType();
  return hr;
}

inline bool IsPictureSize(uint64_t width, uint64_t height) {
  return width != 0 && height != 0 && width <= kMaxPictureDimension && height <= kMaxPictureDimension;
}

inline RECT PictureRect(LONG width, LONG height) { return RECT{0, 0, width, height}; }

}  // namespace DMX::media_types
