// Result codes of the portable half, with the values that COM gives them, so that a code returned by the
// engine can be handed to the graph unchanged. The names differ from the platform's macros on purpose: this
// header is included next to <windows.h> in the shell, where S_OK and friends are macros.
#pragma once

#include <cstdint>
#include <new>

namespace SPL {

using Result = int32_t;

namespace rc {
inline constexpr Result kOk = 0x00000000;                          // S_OK
inline constexpr Result kFalse = 0x00000001;                       // S_FALSE
inline constexpr Result kFail = int32_t(0x80004005);               // E_FAIL
inline constexpr Result kUnexpected = int32_t(0x8000FFFF);         // E_UNEXPECTED
inline constexpr Result kNotImplemented = int32_t(0x80004001);     // E_NOTIMPL
inline constexpr Result kOutOfMemory = int32_t(0x8007000E);        // E_OUTOFMEMORY
inline constexpr Result kInvalidArg = int32_t(0x80070057);         // E_INVALIDARG
inline constexpr Result kPointer = int32_t(0x80004003);            // E_POINTER
inline constexpr Result kUnsupportedStream = int32_t(0x80040265);  // VFW_E_UNSUPPORTED_STREAM
inline constexpr Result kEndOfData = int32_t(0x8004022C);          // end of the source's data (0x8004022C)
}  // namespace rc

constexpr bool Succeeded(Result r) { return r >= 0; }
constexpr bool Failed(Result r) { return r < 0; }

// Inside a catch block: the code of the exception being handled, out of memory for std::bad_alloc and
// unexpected for anything else.
inline Result ResultOfCaughtException() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return rc::kOutOfMemory;
  } catch (...) {
    return rc::kUnexpected;
  }
}

// The result of call(), or the code of the exception it throws: where a caller from outside (the host, an
// application) must never see an exception.
template <class Call>
Result Guarded(Call&& call) noexcept {
  try {
    return call();
  } catch (...) {
    return ResultOfCaughtException();
  }
}

}  // namespace SPL
