// The application's seek callbacks as navigation calls them: the record the filter prepares, the results
// of missing or failing callbacks, and the duration's conversion and context slot.
#include "filter/seeking/splitter_seeking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using DMX::SeekEntryRecord;

// The filter answers IUnknown for this part; here a stand-in does.
struct DemuxerIMPEGSplitterSeeking : DMX::DemuxerIMPEGSplitterSeeking {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

uint32_t __cdecl IndexOf(LONGLONG time, void* context) {
  *static_cast<LONGLONG*>(context) = time;
  return 42;
}
uint8_t __cdecl Found(uint32_t index, velquard::SplitterSeekEntry* entry, void* context) {
  entry->position = 1000 + index;
  entry->time = *static_cast<int*>(context);
  return 1;
}
uint8_t __cdecl Missing(uint32_t, velquard::SplitterSeekEntry*, void*) { return 0; }
double __cdecl TwelveAndAHalf(void** slot) { return *static_cast<int*>(*slot) == 7 ? 12.5 : -1.0; }
double __cdecl Tiny(void**) { return 0.00000009; }
double __cdecl NotANumber(void**) { return std::nan(""); }
double __cdecl Huge(void**) { return 1e300; }
double __cdecl Negative(void**) { return -5.0; }

TEST(SplitterSeeking, LookupPreparesTheRecordAndNeedsBothCallbacks) {
  DemuxerIMPEGSplitterSeeking seeking;
  SeekEntryRecord record;
  std::memset(&record, 0xAB, sizeof record);
  EXPECT_EQ(seeking.LookupEntry(5, &record), E_FAIL);

  LONGLONG seen = 0;
  seeking.SetIndexCallback(IndexOf, &seen);
  EXPECT_FALSE(seeking.HasPositionCallbacks());
  EXPECT_EQ(seeking.LookupEntry(123, &record), E_FAIL);
  EXPECT_EQ(seen, 123);
  EXPECT_EQ(record.set, 1u);
  EXPECT_EQ(record.index, 42u);
  EXPECT_EQ(record.position, 0);
  EXPECT_EQ(record.application[88], 0);     // byte 128 is cleared
  EXPECT_EQ(record.application[89], 0xAB);  // bytes from 129 on are the application's

  int entryTime = 77;
  seeking.SetEntryCallback(Found, &entryTime);
  EXPECT_TRUE(seeking.HasPositionCallbacks());
  EXPECT_EQ(seeking.LookupEntry(0, &record), S_OK);
  EXPECT_EQ(record.position, 1042);
  EXPECT_EQ(record.time, 77);
  seeking.SetEntryCallback(Missing, nullptr);
  EXPECT_EQ(seeking.LookupEntry(0, &record), S_FALSE);
  seeking.SetIndexCallback(nullptr, nullptr);
  EXPECT_FALSE(seeking.HasPositionCallbacks());
  EXPECT_EQ(seeking.Reserved(1, 2), S_OK);
}

TEST(SplitterSeeking, DurationInUnitsOf100ns) {
  DemuxerIMPEGSplitterSeeking seeking;
  EXPECT_EQ(seeking.GetDuration(), INT64_MAX);
  int context = 7;
  seeking.SetDurationCallback(TwelveAndAHalf, &context);
  EXPECT_EQ(seeking.GetDuration(), 125'000'000);
  seeking.SetDurationCallback(Tiny, nullptr);
  EXPECT_EQ(seeking.GetDuration(), 0);
  // What is no duration counts as none given.
  for (auto callback : {NotANumber, Huge, Negative}) {
    seeking.SetDurationCallback(callback, nullptr);
    EXPECT_EQ(seeking.GetDuration(), INT64_MAX);
  }
}

}  // namespace
