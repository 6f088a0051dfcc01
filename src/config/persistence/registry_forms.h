// The two registry forms of a module's settings: one registry value per persisted parameter, named after
// it, and the persisted stream image stored as one REG_BINARY value by way of a compound file in memory.
#pragma once

#include <windows.h>

namespace ModuleConfig {

class TYModuleConfig;

HRESULT SaveValuesToRegistry(TYModuleConfig& config, HKEY root, const char* path);
HRESULT LoadValuesFromRegistry(TYModuleConfig& config, HKEY root, const char* path);
HRESULT SaveStreamToRegistry(TYModuleConfig& config, HKEY root, const char* path);
HRESULT LoadStreamFromRegistry(TYModuleConfig& config, HKEY root, const char* path);

}  // namespace ModuleConfig
