#include "config/pages/module_version.h"

#include <cstring>

namespace ModuleConfig {
namespace {

// VS_VERSIONINFO opens with its length, value length and type words, the key L"VS_VERSION_INFO" and
// padding to a 32-bit boundary: 40 bytes, then the fixed information.
constexpr size_t kFixedInfoOffset = 40;
constexpr DWORD kFixedInfoSignature = 0xFEEF04BD;

}  // namespace

std::wstring ModuleVersionText(HINSTANCE module) {
  const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
  if (!found) return {};
  const HGLOBAL loaded = LoadResource(module, found);
  if (!loaded) return {};
  const auto* bytes = static_cast<const unsigned char*>(LockResource(loaded));
  if (!bytes || SizeofResource(module, found) < kFixedInfoOffset + sizeof(VS_FIXEDFILEINFO)) return {};
  VS_FIXEDFILEINFO info;
  std::memcpy(&info, bytes + kFixedInfoOffset, sizeof info);
  if (info.dwSignature != kFixedInfoSignature) return {};
  wchar_t text[64];
  swprintf(text, 64, L"%u.%u.%u.%u", HIWORD(info.dwFileVersionMS), LOWORD(info.dwFileVersionMS),
           HIWORD(info.dwFileVersionLS), LOWORD(info.dwFileVersionLS));
  return text;
}

}  // namespace ModuleConfig
