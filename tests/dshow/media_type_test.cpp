/*
 * Checks that a media type owns its format block and its reference to pUnk through copy, move,
 * task-memory copy and reset, and that unset fields act as wildcards in partial matching.
 */
#include "dshow/media_type.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include <uuids.h>

namespace {

class Counted final : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  ULONG refs = 0;
};

TEST(MediaType, CopiesOwnTheirFormatAndTheirReference) {
  Counted unk;
  CMediaType a(&MEDIATYPE_Video);
  a.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
  a.SetFormatType(&FORMAT_MPEG2Video);
  BYTE* f = a.AllocFormatBuffer(16);
  ASSERT_NE(f, nullptr);
  std::memset(f, 0xAB, 16);
  a.pUnk = &unk;
  // The pointer was assigned directly, so the test adds the reference that InitMediaType later
  // releases.
  unk.AddRef();
  {
    CMediaType b(a);
    EXPECT_NE(b.Format(), a.Format());
    EXPECT_TRUE(b == a);
    EXPECT_EQ(unk.refs, 2u);
    b.Format()[0] = 0;
    EXPECT_TRUE(b != a);
    // The move takes over b's block and reference, so the count stays at 2 until the task-memory
    // copy makes it 3.
    CMediaType c(std::move(b));
    EXPECT_EQ(b.Format(), nullptr);
    EXPECT_EQ(c.FormatLength(), 16u);
    AM_MEDIA_TYPE* task = CreateMediaType(&c);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(unk.refs, 3u);
    DeleteMediaType(task);
  }
  EXPECT_EQ(unk.refs, 1u);
  // Growing from 16 to 32 bytes keeps the old content and zeroes the new part.
  ASSERT_NE(a.ReallocFormatBuffer(32), nullptr);
  EXPECT_EQ(a.Format()[15], 0xAB);
  EXPECT_EQ(a.Format()[16], 0);
  a.InitMediaType();
  EXPECT_EQ(unk.refs, 0u);
  EXPECT_FALSE(a.IsValid());
  EXPECT_TRUE(a.IsFixedSize());
  EXPECT_EQ(a.GetSampleSize(), 1u);
}

TEST(MediaType, PartialMatching) {
  CMediaType full(&MEDIATYPE_Stream);
  full.SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
  full.SetFormatType(&FORMAT_None);
  EXPECT_FALSE(full.IsPartiallySpecified());
  CMediaType major(&MEDIATYPE_Stream);
  EXPECT_TRUE(major.IsPartiallySpecified());
  EXPECT_TRUE(full.MatchesPartial(&major));
  CMediaType other(&MEDIATYPE_Video);
  EXPECT_FALSE(full.MatchesPartial(&other));
  CMediaType open;
  // A type with nothing set matches everything.
  EXPECT_TRUE(full.MatchesPartial(&open));
}

}  // namespace
