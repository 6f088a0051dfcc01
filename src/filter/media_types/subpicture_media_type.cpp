// The DVD subpicture type: a 720 × 480 overlay, nothing taken from the stream.
#include "filter/media_types/media_type_builders.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

#include "filter/media_types/format_block.h"

namespace DMX {

// Builds a constant type: the pointer is the one input, so it can fail only when that is null or
// when the format block cannot be stored.
HRESULT CreateMediaTypeDVDSubpicture(CMediaType* mt) {
  if (!mt) return E_POINTER;
  constexpr LONG kWidth = 720;
  constexpr LONG kHeight = 480;
  // No extra bytes are asked for, so cbSequenceHeader keeps the block's 0.
  auto* info = media_types::AllocFormat<MPEG2VIDEOINFO>(mt, 0);
  if (!info) return media_types::Refuse(mt, E_OUTOFMEMORY);
  mt->SetType(&MEDIATYPE_Video);
  mt->SetSubtype(&MEDIASUBTYPE_DVD_SUBPICTURE);
  mt->SetFormatType(&FORMAT_MPEG2Video);
  info->hdr.rcSource = media_types::PictureRect(kWidth, kHeight);
  info->hdr.dwBitRate = 2'000'000;
  // In units of 100 ns: about 30 frames a second.
  info->hdr.AvgTimePerFrame = 333'333;
  info->hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->hdr.bmiHeader.biWidth = kWidth;
  info->hdr.bmiHeader.biHeight = kHeight;
  return S_OK;
}

}  // namespace DMX
