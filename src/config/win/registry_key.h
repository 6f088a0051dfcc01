// An open registry key that closes itself.
#pragma once

#include <windows.h>

#include <utility>

namespace ModuleConfig {

class UniqueHKey {
 public:
  UniqueHKey() = default;
  UniqueHKey(const UniqueHKey&) = delete;
  UniqueHKey& operator=(const UniqueHKey&) = delete;
  UniqueHKey(UniqueHKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
  ~UniqueHKey() { Reset(); }

  HKEY Get() const { return key_; }
  HKEY* Out() {
    Reset();
    return &key_;
  }
  explicit operator bool() const { return key_ != nullptr; }
  void Reset() {
    if (key_) RegCloseKey(std::exchange(key_, nullptr));
  }

  // Opens or creates root\path with full access; created tells whether it was missing.
  LONG Create(HKEY root, const char* path, bool* created = nullptr) {
    DWORD disposition = 0;
    const LONG status = RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                        nullptr, Out(), &disposition);
    if (created) *created = status == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY;
    return status;
  }

 private:
  HKEY key_ = nullptr;
};

}  // namespace ModuleConfig
