// Owner types for the OLE automation values that the configuration code passes around: a BSTR that frees
// itself, a VARIANT that clears itself, and the ANSI/UTF-16 conversions of the ANSI code page.
#pragma once

#include <oleauto.h>
#include <windows.h>

#include <string>
#include <utility>

namespace ModuleConfig {

class UniqueBstr {
 public:
  UniqueBstr() = default;
  explicit UniqueBstr(BSTR owned) : value_(owned) {}
  UniqueBstr(const UniqueBstr&) = delete;
  UniqueBstr& operator=(const UniqueBstr&) = delete;
  UniqueBstr(UniqueBstr&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  UniqueBstr& operator=(UniqueBstr&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.value_, nullptr));
    return *this;
  }
  ~UniqueBstr() { Reset(); }

  BSTR Get() const { return value_; }
  BSTR* Out() {
    Reset();
    return &value_;
  }
  BSTR Release() { return std::exchange(value_, nullptr); }
  void Reset(BSTR owned = nullptr) {
    if (value_) SysFreeString(value_);
    value_ = owned;
  }
  UINT Length() const { return value_ ? SysStringLen(value_) : 0; }

 private:
  BSTR value_ = nullptr;
};

class UniqueVariant {
 public:
  UniqueVariant() { VariantInit(&value_); }
  UniqueVariant(const UniqueVariant&) = delete;
  UniqueVariant& operator=(const UniqueVariant&) = delete;
  ~UniqueVariant() { VariantClear(&value_); }

  VARIANT* Get() { return &value_; }
  const VARIANT* Get() const { return &value_; }
  VARIANT* operator->() { return &value_; }
  void Clear() { VariantClear(&value_); }

 private:
  VARIANT value_;
};

// A new BSTR holding an ANSI text widened with the ANSI code page; null when it cannot be allocated.
inline BSTR AnsiToBstr(const char* text) {
  if (!text) return nullptr;
  const int chars = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (chars <= 0) return SysAllocStringLen(nullptr, 0);
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(chars - 1));
  if (out) MultiByteToWideChar(CP_ACP, 0, text, -1, out, chars);
  return out;
}

// A UTF-16 text narrowed with the ANSI code page.
inline std::string WideToAnsi(const wchar_t* text, int length = -1) {
  if (!text) return {};
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, length, out.data(), bytes, nullptr, nullptr);
  if (length < 0 && !out.empty()) out.pop_back();  // the converted terminator
  return out;
}

}  // namespace ModuleConfig
