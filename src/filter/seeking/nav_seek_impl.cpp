#include "filter/seeking/nav_seek_impl.h"

#include <uuids.h>

#include "stream_parsing/core/result_codes.h"

namespace DMX {
namespace {

NavTimeFormat FormatOf(const GUID& id) {
  if (id == TIME_FORMAT_MEDIA_TIME) return NavTimeFormat::kMediaTime;
  if (id == TIME_FORMAT_FRAME) return NavTimeFormat::kFrame;
  if (id == TIME_FORMAT_BYTE) return NavTimeFormat::kByte;
  return NavTimeFormat::kOther;
}

GUID IdOf(NavTimeFormat format) {
  switch (format) {
    case NavTimeFormat::kMediaTime:
      return TIME_FORMAT_MEDIA_TIME;
    case NavTimeFormat::kFrame:
      return TIME_FORMAT_FRAME;
    case NavTimeFormat::kByte:
      return TIME_FORMAT_BYTE;
    case NavTimeFormat::kOther:
      break;
  }
  return TIME_FORMAT_NONE;
}

}  // namespace

HRESULT NavSeekImpl::Query(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMediaSeeking) {
    *ppv = static_cast<IMediaSeeking*>(this);
  } else if (riid == IID_IMediaPosition || riid == IID_IDispatch) {
    *ppv = static_cast<IMediaPosition*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  owner_->AddRef();
  return S_OK;
}

STDMETHODIMP NavSeekImpl::GetCapabilities(DWORD* capabilities) {
  if (!capabilities) return E_POINTER;
  *capabilities = NavSeeking::GetCapabilities();
  return S_OK;
}

STDMETHODIMP NavSeekImpl::CheckCapabilities(DWORD* capabilities) {
  if (!capabilities) return E_POINTER;
  return NavSeeking::CheckCapabilities(*capabilities) ? S_OK : S_FALSE;
}

STDMETHODIMP NavSeekImpl::IsFormatSupported(const GUID* format) {
  if (!format) return E_POINTER;
  return NavSeeking::IsFormatSupported(FormatOf(*format)) ? S_OK : S_FALSE;
}

STDMETHODIMP NavSeekImpl::QueryPreferredFormat(GUID* format) {
  if (!format) return E_POINTER;
  *format = IdOf(NavSeeking::QueryPreferredFormat());
  return S_OK;
}

STDMETHODIMP NavSeekImpl::GetTimeFormat(GUID* format) {
  if (!format) return E_POINTER;
  *format = IdOf(seeking_->CurrentTimeFormat());
  return S_OK;
}

STDMETHODIMP NavSeekImpl::IsUsingTimeFormat(const GUID* format) {
  if (!format) return E_POINTER;
  const NavTimeFormat f = FormatOf(*format);
  return f != NavTimeFormat::kOther && seeking_->CurrentTimeFormat() == f ? S_OK : S_FALSE;
}

STDMETHODIMP NavSeekImpl::SetTimeFormat(const GUID* format) {
  if (!format) return E_POINTER;
  CAutoLock lock(lock_);
  return seeking_->ChangeTimeFormat(FormatOf(*format));
}

STDMETHODIMP NavSeekImpl::GetDuration(LONGLONG* duration) {
  if (!duration) return E_POINTER;
  return SPL::Guarded([&] { return seeking_->GetDuration(duration); });
}

STDMETHODIMP NavSeekImpl::GetStopPosition(LONGLONG* stop) {
  if (!stop) return E_POINTER;
  return seeking_->GetStopPosition(stop);
}

STDMETHODIMP NavSeekImpl::GetCurrentPosition(LONGLONG* current) {
  if (!current) return E_POINTER;
  return seeking_->GetCurrentPosition(current);
}

STDMETHODIMP NavSeekImpl::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                            const GUID* sourceFormat) {
  if (!target) return E_POINTER;
  const NavTimeFormat current = seeking_->CurrentTimeFormat();
  const GUID to = targetFormat ? *targetFormat : IdOf(current);
  const GUID from = sourceFormat ? *sourceFormat : IdOf(current);
  // One format on both sides is a copy, whatever the format; two different ones of which the navigation
  // knows not both cannot be converted (they would look alike to it).
  if (to == from) {
    *target = source;
    return S_OK;
  }
  if (FormatOf(to) == NavTimeFormat::kOther || FormatOf(from) == NavTimeFormat::kOther) return E_INVALIDARG;
  return seeking_->ConvertTimeFormat(target, FormatOf(to), source, FormatOf(from));
}

STDMETHODIMP NavSeekImpl::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                       DWORD stopFlags) {
  CAutoLock lock(lock_);
  return SPL::Guarded([&] { return seeking_->SetPositions(current, currentFlags, stop, stopFlags); });
}

STDMETHODIMP NavSeekImpl::GetPositions(LONGLONG* current, LONGLONG* stop) {
  seeking_->GetPositions(current, stop);
  return S_OK;
}

STDMETHODIMP NavSeekImpl::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  seeking_->GetAvailable(earliest, latest);
  return S_OK;
}

STDMETHODIMP NavSeekImpl::SetRate(double rate) {
  CAutoLock lock(lock_);
  return SPL::Guarded([&] { return seeking_->SetRate(rate); });
}

STDMETHODIMP NavSeekImpl::GetRate(double* rate) {
  if (!rate) return E_POINTER;
  *rate = seeking_->GetRate();
  return S_OK;
}

STDMETHODIMP NavSeekImpl::GetPreroll(LONGLONG* preroll) {
  if (!preroll) return E_POINTER;
  *preroll = 0;
  return S_OK;
}

STDMETHODIMP NavSeekImpl::get_Duration(REFTIME* length) {
  if (!length) return E_POINTER;
  return SPL::Guarded([&] { return seeking_->GetDurationSeconds(length); });
}

STDMETHODIMP NavSeekImpl::put_CurrentPosition(REFTIME time) {
  CAutoLock lock(lock_);
  return SPL::Guarded([&] { return seeking_->PutCurrentPositionSeconds(time); });
}

STDMETHODIMP NavSeekImpl::get_CurrentPosition(REFTIME* time) {
  if (!time) return E_POINTER;
  return seeking_->GetCurrentPositionSeconds(time);
}

STDMETHODIMP NavSeekImpl::get_StopTime(REFTIME* time) {
  if (!time) return E_POINTER;
  return SPL::Guarded([&] { return seeking_->GetStopTimeSeconds(time); });
}

STDMETHODIMP NavSeekImpl::put_StopTime(REFTIME time) {
  CAutoLock lock(lock_);
  return SPL::Guarded([&] { return seeking_->PutStopTimeSeconds(time); });
}

STDMETHODIMP NavSeekImpl::CanSeekForward(LONG* can) {
  if (!can) return E_POINTER;
  *can = -1;  // OATRUE
  return S_OK;
}

STDMETHODIMP NavSeekImpl::CanSeekBackward(LONG* can) {
  if (!can) return E_POINTER;
  *can = -1;  // OATRUE
  return S_OK;
}

}  // namespace DMX
