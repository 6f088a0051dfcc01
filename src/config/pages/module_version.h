// The file version of a module as the About pages show it, read from the module's version resource.
#pragma once

#include <windows.h>

#include <string>

namespace ModuleConfig {

// "major.minor.build.revision" of the fixed file information of version resource 1 of the module; empty
// when the module has no such resource or it is too short to hold the fixed information.
std::wstring ModuleVersionText(HINSTANCE module);

}  // namespace ModuleConfig
