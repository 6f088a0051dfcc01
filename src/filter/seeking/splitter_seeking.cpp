#include "filter/seeking/splitter_seeking.h"

#include <cstring>

namespace DMX {
namespace {
// The filter clears the record up to the application's own bytes.
constexpr size_t kClearedBytes = 129;
}  // namespace

template <typename F>
DemuxerIMPEGSplitterSeeking::Pair<F> DemuxerIMPEGSplitterSeeking::Read(const Pair<F>& pair) const {
  AcquireSRWLockShared(&lock_);
  const Pair<F> copy = pair;
  ReleaseSRWLockShared(&lock_);
  return copy;
}

HRESULT DemuxerIMPEGSplitterSeeking::SetDurationCallback(velquard::SplitterDurationCallback callback,
                                                         void* context) {
  AcquireSRWLockExclusive(&lock_);
  duration_ = {callback, context};
  ReleaseSRWLockExclusive(&lock_);
  return S_OK;
}

HRESULT DemuxerIMPEGSplitterSeeking::SetIndexCallback(velquard::SplitterIndexCallback callback,
                                                      void* context) {
  AcquireSRWLockExclusive(&lock_);
  index_ = {callback, context};
  ReleaseSRWLockExclusive(&lock_);
  return S_OK;
}

HRESULT DemuxerIMPEGSplitterSeeking::SetEntryCallback(velquard::SplitterEntryCallback callback,
                                                      void* context) {
  AcquireSRWLockExclusive(&lock_);
  entry_ = {callback, context};
  ReleaseSRWLockExclusive(&lock_);
  return S_OK;
}

bool DemuxerIMPEGSplitterSeeking::HasPositionCallbacks() const {
  return Read(index_).function && Read(entry_).function;
}

SPL::Result DemuxerIMPEGSplitterSeeking::LookupEntry(int64_t time, SeekEntryRecord* record) {
  const auto index = Read(index_);
  if (!index.function) return E_FAIL;
  const uint32_t entryIndex = index.function(time, index.context);
  std::memset(record, 0, kClearedBytes);
  record->set = 1;
  record->index = entryIndex;
  const auto entry = Read(entry_);
  if (!entry.function) return E_FAIL;
  const uint8_t found =
      entry.function(entryIndex, reinterpret_cast<velquard::SplitterSeekEntry*>(record), entry.context);
  return found ? S_OK : S_FALSE;
}

int64_t DemuxerIMPEGSplitterSeeking::GetDuration() {
  // The duration callback is handed the address of its context slot; a copy keeps the slot stable.
  auto duration = Read(duration_);
  if (!duration.function) return INT64_MAX;
  const double units = duration.function(&duration.context) * 10'000'000.0;
  // What is no duration at all (not a number, negative, or beyond the 64-bit range, whose conversion would
  // have no value) counts as none given, and navigation keeps its own.
  if (!(units >= 0.0 && units < 9.2233720368547758e18)) return INT64_MAX;
  return static_cast<int64_t>(units);
}

}  // namespace DMX
