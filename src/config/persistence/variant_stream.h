// One VARIANT in the persisted settings image: a u16 type word, then the value (1, 2, 4 or 8 bytes for the
// scalar types; a u32 byte length and the UTF-16 text with its terminator for strings). Every read and
// write is checked: a stream that ends early, a type outside the listed ones or a bad length is an error.
#pragma once

#include <oaidl.h>
#include <objidl.h>

namespace ModuleConfig {

// The number of value bytes a scalar type carries, or 0 for a type written as text.
unsigned ScalarSize(VARTYPE type);

// Reads exactly size bytes; S_OK, or an error when the stream fails or ends first.
HRESULT ReadExact(IStream* stream, void* data, ULONG size);
HRESULT WriteExact(IStream* stream, const void* data, ULONG size);

HRESULT WriteVariant(IStream* stream, const VARIANT* value);
// Clears value first; on failure it is left empty (VT_EMPTY).
HRESULT ReadVariant(IStream* stream, VARIANT* value);

}  // namespace ModuleConfig
