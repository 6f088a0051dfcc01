// A sink filter for the example client: one input pin that takes whatever type its peer offers first and
// writes every sample's bytes to a file, counting bytes and the span of the sample times. It has no output
// pin, so the filter graph counts it as a renderer (it says so through IAMFilterMiscFlags) and reports
// EC_COMPLETE once every sink has seen end of stream.
#pragma once

#include <windows.h>

#include <mmreg.h>
#include <uuids.h>

#include <string>

#include "dshow/base_filter.h"
#include "dshow/base_input_pin.h"
#include "dshow/media_type.h"

namespace example {

// {9C7E5B1A-3F26-4D8B-A0C4-6E2B9D17F35A}
inline constexpr CLSID kClsidCaptureSink = {
    0x9c7e5b1a, 0x3f26, 0x4d8b, {0xa0, 0xc4, 0x6e, 0x2b, 0x9d, 0x17, 0xf3, 0x5a}};

class CaptureSink;

class CapturePin final : public CBaseInputPin {
 public:
  CapturePin(CaptureSink* filter, CCritSec* lock, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;

 private:
  CaptureSink* sink_;
};

class CaptureSink final : public CBaseFilter, public IAMFilterMiscFlags {
 public:
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  // The graph waits for the end of stream of every renderer before it reports EC_COMPLETE.
  STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

  // Writes to path; the file is created when the graph starts.
  CaptureSink(const std::wstring& path, HRESULT* phr)
      : CBaseFilter(L"capture sink", nullptr, &lock_, kClsidCaptureSink, phr),
        pin_(this, &lock_, phr),
        path_(path) {}
  ~CaptureSink() override { Close(); }

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
  STDMETHODIMP Pause() override {
    CAutoLock lock(&lock_);
    const CMediaType& type = pin_.CurrentMediaType();
    if (type.formattype == FORMAT_WaveFormatEx && type.pbFormat && type.cbFormat >= sizeof(WAVEFORMATEX)) {
      byteRate_ = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat)->nAvgBytesPerSec;
    }
    if (m_State == State_Stopped && file_ == INVALID_HANDLE_VALUE) {
      file_ = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    }
    return CBaseFilter::Pause();
  }
  STDMETHODIMP Stop() override {
    const HRESULT hr = CBaseFilter::Stop();
    Close();
    return hr;
  }

  CapturePin* Pin() { return &pin_; }
  const std::wstring& Path() const { return path_; }
  ULONGLONG Bytes() const { return bytes_; }
  // Seconds from the first sample's time to the last one's. A raw audio stream whose samples are timed only
  // at the start is measured by its bytes at the format's byte rate instead.
  double Duration() const {
    const double timed = first_ == kNone ? 0.0 : static_cast<double>(last_ - first_) / 1e7;
    if (timed >= 0.001 || byteRate_ == 0) return timed;
    return static_cast<double>(bytes_) / byteRate_;
  }

 private:
  friend class CapturePin;
  static constexpr REFERENCE_TIME kNone = INT64_MIN;

  void Write(IMediaSample* sample) {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data))) return;
    const LONG length = sample->GetActualDataLength();
    DWORD written = 0;
    if (file_ != INVALID_HANDLE_VALUE && length > 0)
      WriteFile(file_, data, static_cast<DWORD>(length), &written, nullptr);
    bytes_ += static_cast<ULONGLONG>(length > 0 ? length : 0);
    REFERENCE_TIME start = 0, stop = 0;
    if (sample->GetTime(&start, &stop) == S_OK) {
      if (first_ == kNone || start < first_) first_ = start;
      if (stop > last_ || last_ == kNone) last_ = stop;
    }
  }
  void Close() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }

  CCritSec lock_;
  CapturePin pin_;
  std::wstring path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  ULONGLONG bytes_ = 0;
  DWORD byteRate_ = 0;
  REFERENCE_TIME first_ = kNone;
  REFERENCE_TIME last_ = kNone;
};

inline CapturePin::CapturePin(CaptureSink* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(L"capture pin", filter, lock, phr, L"In"), sink_(filter) {}

inline STDMETHODIMP CapturePin::Receive(IMediaSample* sample) {
  if (HRESULT hr = CBaseInputPin::Receive(sample); hr != S_OK) return hr;
  sink_->Write(sample);
  return S_OK;
}

inline STDMETHODIMP CapturePin::EndOfStream() {
  if (HRESULT hr = CheckStreaming(); hr != S_OK) return hr;
  return sink_->NotifyEvent(EC_COMPLETE, S_OK, 0);
}

}  // namespace example
