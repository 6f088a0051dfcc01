// Draws a bitmap onto a device context with one colour left out, so that the page behind shows through
// where the bitmap has that colour. Used by the About pages for their logo.
#pragma once

#include <windows.h>

namespace ModuleConfig {

void DrawTransparentBitmap(HDC target, HBITMAP bitmap, int x, int y, COLORREF transparent);

}  // namespace ModuleConfig
