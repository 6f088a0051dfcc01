#include "config/pages/draw_transparent_bitmap.h"

#include <utility>

namespace ModuleConfig {
namespace {

// A memory device context with one bitmap selected into it; both go when it goes, the bitmap only when
// it was made here.
class MemoryDc {
 public:
  MemoryDc(HDC compatibleWith, HBITMAP bitmap, bool ownsBitmap)
      : dc_(CreateCompatibleDC(compatibleWith)), bitmap_(bitmap), owns_(ownsBitmap) {
    if (dc_ && bitmap_) previous_ = SelectObject(dc_, bitmap_);
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  ~MemoryDc() {
    if (dc_) {
      if (previous_) SelectObject(dc_, previous_);
      DeleteDC(dc_);
    }
    if (owns_ && bitmap_) DeleteObject(bitmap_);
  }
  HDC Get() const { return dc_; }
  explicit operator bool() const { return dc_ && bitmap_ && previous_; }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  bool owns_;
  HGDIOBJ previous_ = nullptr;
};

}  // namespace

void DrawTransparentBitmap(HDC target, HBITMAP bitmap, int x, int y, COLORREF transparent) {
  if (!target || !bitmap) return;
  MemoryDc source(target, bitmap, false);
  if (!source) return;
  BITMAP info = {};
  if (!GetObjectW(bitmap, sizeof info, &info)) return;
  POINT size = {info.bmWidth, info.bmHeight};
  DPtoLP(source.Get(), &size, 1);
  SetMapMode(source.Get(), GetMapMode(target));
  const int w = size.x;
  const int h = size.y;

  // The mask is white where the bitmap has the transparent colour, its inverse black there.
  MemoryDc mask(target, CreateBitmap(w, h, 1, 1, nullptr), true);
  MemoryDc inverse(target, CreateBitmap(w, h, 1, 1, nullptr), true);
  MemoryDc work(target, CreateCompatibleBitmap(target, w, h), true);
  MemoryDc saved(target, CreateCompatibleBitmap(target, w, h), true);
  if (!mask || !inverse || !work || !saved) return;

  BitBlt(saved.Get(), 0, 0, w, h, source.Get(), 0, 0, SRCCOPY);
  const COLORREF background = SetBkColor(source.Get(), transparent);
  BitBlt(mask.Get(), 0, 0, w, h, source.Get(), 0, 0, SRCCOPY);
  SetBkColor(source.Get(), background);
  BitBlt(inverse.Get(), 0, 0, w, h, mask.Get(), 0, 0, NOTSRCCOPY);

  // Keep the target where the mask is white, the bitmap elsewhere.
  BitBlt(work.Get(), 0, 0, w, h, target, x, y, SRCCOPY);
  BitBlt(work.Get(), 0, 0, w, h, mask.Get(), 0, 0, SRCAND);
  BitBlt(source.Get(), 0, 0, w, h, inverse.Get(), 0, 0, SRCAND);
  BitBlt(work.Get(), 0, 0, w, h, source.Get(), 0, 0, SRCPAINT);
  BitBlt(target, x, y, w, h, work.Get(), 0, 0, SRCCOPY);

  BitBlt(source.Get(), 0, 0, w, h, saved.Get(), 0, 0, SRCCOPY);
}

}  // namespace ModuleConfig
