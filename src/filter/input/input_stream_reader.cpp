#include "filter/input/input_stream_reader.h"

#include <vfwmsgs.h>

#include <algorithm>
#include <cstring>

namespace DMX {

int64_t InputStreamReader::GetLength() {
  LONGLONG total = 0, available = 0;
  return FAILED(reader_->Length(&total, &available)) ? 0 : total;
}

int64_t InputStreamReader::GetAvailable() {
  LONGLONG total = 0, available = 0;
  return FAILED(reader_->Length(&total, &available)) ? 0 : available;
}

bool InputStreamReader::SetPosition(int64_t position) {
  if (position == INT64_MAX) return false;
  position_ = position;
  return true;
}

SPL::Result InputStreamReader::Read(SPL::BufferSequential* buffer, uint32_t length, uint32_t* count) {
  if (count) *count = 0;
  if (length == 0) return S_FALSE;
  length = std::min(length, buffer->GetFreeSpace());
  if (length == 0) return S_FALSE;
  BYTE* target = buffer->GetWritePtr();
  const auto shortRead = [](HRESULT r) {
    return r != S_OK && (SUCCEEDED(r) || r == VFW_E_SAMPLE_REJECTED_EOS || r == E_INVALIDARG);
  };
  HRESULT hr = reader_->SyncRead(position_, static_cast<LONG>(length), target);
  if (shortRead(hr)) {
    // Bytes that a short read does not deliver read as zeros. A short read says not which bytes it wrote,
    // so the request is made again over zeros; only the read that meets the end of the input pays for it,
    // not every full one.
    std::memset(target, 0, length);
    hr = reader_->SyncRead(position_, static_cast<LONG>(length), target);
  }
  if (hr == VFW_E_SAMPLE_REJECTED_EOS || hr == E_INVALIDARG) {
    hr = S_FALSE;
  } else if (FAILED(hr)) {
    return hr;
  }
  uint32_t delivered = length;
  if (hr != S_OK) {
    // A short read says not how much it delivered; what lies before the end of the available input was. A
    // source still being written announces more than it has, and its zeros are no input.
    LONGLONG total = 0, available = 0;
    const LONGLONG end = SUCCEEDED(reader_->Length(&total, &available)) ? available : position_;
    delivered = static_cast<uint32_t>(std::clamp<LONGLONG>(end - position_, 0, length));
  }
  position_ += delivered;
  buffer->Commit(delivered);
  if (count) *count = delivered;
  return hr;
}

}  // namespace DMX
