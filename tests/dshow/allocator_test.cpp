/*
 * Exercises the memory allocator and its samples through their COM interfaces: negotiating
 * properties, committing and decommitting, reusing samples, waiting for a buffer and the release
 * callback. NewAllocator creates an allocator, Committed also sizes and commits it, and Take
 * fetches a sample from it. Many tests use a single buffer, so the next Take has to return the
 * very sample that was just released. A committed allocator holds a reference to itself, so a test
 * decommits it and gives back its samples before it ends. Two tests compare the module's object
 * count to prove that the allocator was really destroyed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>

#include "dshow/com_ptr.h"
#include "dshow/media_type.h"
#include "dshow/mem_allocator.h"

#include <uuids.h>

namespace {

using dshow::ComPtr;

// No Release follows the query, so the reference it puts into the ComPtr is the one that keeps the
// new object alive.
ComPtr<IMemAllocator> NewAllocator() {
  HRESULT hr = S_OK;
  auto* a = new CMemAllocator(L"test", nullptr, &hr);
  EXPECT_EQ(hr, S_OK);
  ComPtr<IMemAllocator> allocator;
  a->NonDelegatingQueryInterface(IID_IMemAllocator, allocator.ReleaseAndGetVoidAddress());
  return allocator;
}

// Alignment 1 and no prefix leave the requested size unrounded. The properties must come first, as
// Commit refuses an allocator without a size. The checks are EXPECT because a gtest ASSERT cannot
// return from a function with a result.
ComPtr<IMemAllocator> Committed(LONG count, LONG size) {
  ComPtr<IMemAllocator> allocator = NewAllocator();
  ALLOCATOR_PROPERTIES p = {count, size, 1, 0};
  EXPECT_EQ(allocator->SetProperties(&p, &p), S_OK);
  EXPECT_EQ(allocator->Commit(), S_OK);
  return allocator;
}

// Flags of 0 make GetBuffer block while every buffer is out, so a test with one buffer must let go
// of its sample before it takes the next.
ComPtr<IMediaSample> Take(IMemAllocator* allocator) {
  ComPtr<IMediaSample> s;
  EXPECT_EQ(allocator->GetBuffer(s.ReleaseAndGetAddressOf(), nullptr, nullptr, 0), S_OK);
  return s;
}

TEST(Allocator, SetPropertiesReadsTheRequestBeforeWritingTheResultIntoTheSameStructure) {
  ComPtr<IMemAllocator> allocator = NewAllocator();
  // One structure for both, as a file source passes it: the result must be the rounded request, not
  // the zeroes that a careless implementation writes first.
  ALLOCATOR_PROPERTIES p = {4, 1000, 512, 0};
  ASSERT_EQ(allocator->SetProperties(&p, &p), S_OK);
  // The size is rounded up to a multiple of the alignment: 1000 bytes at 512 become 2 * 512 =
  // 1024.
  EXPECT_EQ(p.cBuffers, 4);
  EXPECT_EQ(p.cbBuffer, 1024);
  EXPECT_EQ(p.cbAlign, 512);
  ALLOCATOR_PROPERTIES read = {};
  ASSERT_EQ(allocator->GetProperties(&read), S_OK);
  EXPECT_EQ(read.cbBuffer, 1024);
  ASSERT_EQ(allocator->Commit(), S_OK);
  ComPtr<IMediaSample> s = Take(allocator.Get());
  BYTE* data = nullptr;
  s->GetPointer(&data);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 512, 0u);
  EXPECT_EQ(s->GetSize(), 1024);
  s.Reset();
  allocator->Decommit();
}

TEST(Allocator, RefusesBadPropertiesAndChangesWhileInUse) {
  ComPtr<IMemAllocator> allocator = NewAllocator();
  ALLOCATOR_PROPERTIES p = {2, 100, 0, 0};
  EXPECT_EQ(allocator->SetProperties(&p, &p), VFW_E_BADALIGN);
  // Like 0 before it, 3 is not a power of two. Both refusals leave the allocator without a size,
  // which is why the Commit below fails.
  p = {2, 100, 3, 0};
  EXPECT_EQ(allocator->SetProperties(&p, &p), VFW_E_BADALIGN);
  EXPECT_EQ(allocator->Commit(), VFW_E_SIZENOTSET);
  p = {2, 100, 1, 0};
  ASSERT_EQ(allocator->SetProperties(&p, &p), S_OK);
  ASSERT_EQ(allocator->Commit(), S_OK);
  // A refused call clears the result, so each call gets a fresh request.
  EXPECT_EQ(allocator->SetProperties(&p, &p), VFW_E_ALREADY_COMMITTED);
  EXPECT_EQ(p.cBuffers, 0);
  // With this sample out, the Decommit below stays pending, and the properties remain locked until
  // the sample is back.
  ComPtr<IMediaSample> s = Take(allocator.Get());
  allocator->Decommit();
  p = {2, 100, 1, 0};
  EXPECT_EQ(allocator->SetProperties(&p, &p), VFW_E_BUFFERS_OUTSTANDING);
  ComPtr<IMediaSample> none;
  // One of the two buffers is still free, yet after Decommit no new sample is handed out and the
  // call fails instead of blocking.
  EXPECT_EQ(allocator->GetBuffer(none.ReleaseAndGetAddressOf(), nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
  s.Reset();
  p = {2, 100, 1, 0};
  EXPECT_EQ(allocator->SetProperties(&p, &p), S_OK);
}

TEST(Allocator, HoldsItselfWhileCommittedUntilTheLastSampleIsBackAfterDecommit) {
  // Counts are compared with this starting value, so other live objects in the module do not
  // matter.
  const LONG before = dshow::ModuleObjects::Count();
  ComPtr<IMemAllocator> allocator = Committed(2, 64);
  ComPtr<IMediaSample> s = Take(allocator.Get());
  ASSERT_EQ(allocator->Decommit(), S_OK);
  // The user lets go of the allocator while a sample is still downstream: it must stay alive for it.
  allocator.Reset();
  EXPECT_EQ(dshow::ModuleObjects::Count(), before + 1);
  BYTE* data = nullptr;
  s->GetPointer(&data);
  data[0] = 1;  // still valid memory
  s.Reset();    // the decommit completes, the self-reference goes, and with it the allocator
  EXPECT_EQ(dshow::ModuleObjects::Count(), before);
}

TEST(Allocator, CommitWhileADecommitWaitsForSamplesKeepsTheBuffers) {
  const LONG before = dshow::ModuleObjects::Count();
  ComPtr<IMemAllocator> allocator = Committed(1, 64);
  ComPtr<IMediaSample> s = Take(allocator.Get());
  // The sample that is out keeps this decommit pending. The Commit that follows cancels it, so
  // releasing the sample returns it to the pool instead of freeing the memory.
  allocator->Decommit();
  ASSERT_EQ(allocator->Commit(), S_OK);
  s.Reset();
  // Still committed: the sample is available again at once.
  ComPtr<IMediaSample> again;
  // AM_GBF_NOWAIT turns a missing buffer into a failed check instead of a hang.
  EXPECT_EQ(allocator->GetBuffer(again.ReleaseAndGetAddressOf(), nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
  again.Reset();
  allocator->Decommit();
  allocator.Reset();
  // The count shows that committing during a pending decommit left no surplus self-reference
  // behind.
  EXPECT_EQ(dshow::ModuleObjects::Count(), before);
}

TEST(Allocator, SampleForgetsFlagsTimesAndTypeAtItsLastRelease) {
  ComPtr<IMemAllocator> allocator = Committed(1, 64);
  ComPtr<IMediaSample> s = Take(allocator.Get());
  REFERENCE_TIME t0 = 100, t1 = 200;
  s->SetTime(&t0, &t1);
  s->SetMediaTime(&t0, &t1);
  s->SetSyncPoint(TRUE);
  s->SetDiscontinuity(TRUE);
  s->SetPreroll(TRUE);
  s->SetActualDataLength(10);
  CMediaType type(&MEDIATYPE_Video);
  s->SetMediaType(&type);
  // This is the sample's only reference, so the sample goes back to the allocator here, and the
  // sole buffer makes the next Take return the same one.
  s.Reset();

  ComPtr<IMediaSample> reused = Take(allocator.Get());
  REFERENCE_TIME a = 0, b = 0;
  EXPECT_EQ(reused->GetTime(&a, &b), VFW_E_SAMPLE_TIME_NOT_SET);
  EXPECT_EQ(reused->GetMediaTime(&a, &b), VFW_E_MEDIA_TIME_NOT_SET);
  EXPECT_EQ(reused->IsSyncPoint(), S_FALSE);
  EXPECT_EQ(reused->IsDiscontinuity(), S_FALSE);
  EXPECT_EQ(reused->IsPreroll(), S_FALSE);
  AM_MEDIA_TYPE* none = nullptr;
  EXPECT_EQ(reused->GetMediaType(&none), S_FALSE);
  EXPECT_EQ(none, nullptr);
  reused.Reset();
  allocator->Decommit();
}

// What a sample shows through IMediaSample2 is its own: the media times are kept with the flags, but only
// the AM_SAMPLE_* flags show; the type-specific flags and the stream id, kept apart from what a trip writes,
// are forgotten at the last release like everything else.
TEST(Allocator, SampleShowsOnlyItsFlagsAndForgetsItsStreamFields) {
  ComPtr<IMemAllocator> allocator = Committed(1, 64);
  ComPtr<IMediaSample> s = Take(allocator.Get());
  ComPtr<IMediaSample2> s2;
  // The second interface holds its own reference to the sample. Both pointers must be reset below
  // before the sample returns, or the next Take would block forever.
  ASSERT_EQ(s->QueryInterface(IID_IMediaSample2, s2.ReleaseAndGetVoidAddress()), S_OK);
  REFERENCE_TIME t0 = 100, t1 = 200;
  s->SetMediaTime(&t0, &t1);
  s->SetSyncPoint(TRUE);
  AM_SAMPLE2_PROPERTIES p = {};
  ASSERT_EQ(s2->GetProperties(sizeof(p), reinterpret_cast<BYTE*>(&p)), S_OK);
  // Exact equality matters: the media times set above must not show as an extra bit.
  EXPECT_EQ(p.dwSampleFlags, static_cast<DWORD>(AM_SAMPLE_SPLICEPOINT));
  p.dwTypeSpecificFlags = 7;
  p.dwSampleFlags = AM_SAMPLE_DATADISCONTINUITY;
  p.dwStreamId = AM_STREAM_CONTROL;
  // The size stops just before pMediaType, so flags, length, times and stream id are written, but
  // not the media type or the buffer fields.
  ASSERT_EQ(s2->SetProperties(offsetof(AM_SAMPLE2_PROPERTIES, pMediaType), reinterpret_cast<BYTE*>(&p)),
            S_OK);
  REFERENCE_TIME a = 0, b = 0;
  EXPECT_EQ(s->GetMediaTime(&a, &b), S_OK);  // setting the flags leaves the media times
  EXPECT_EQ(a, 100);
  EXPECT_EQ(s->IsDiscontinuity(), S_OK);
  // The new flags replace the old ones as a whole, so the sync point that was not passed again is
  // gone.
  EXPECT_EQ(s->IsSyncPoint(), S_FALSE);
  s2.Reset();
  s.Reset();

  ComPtr<IMediaSample> reused = Take(allocator.Get());
  ASSERT_EQ(reused->QueryInterface(IID_IMediaSample2, s2.ReleaseAndGetVoidAddress()), S_OK);
  AM_SAMPLE2_PROPERTIES q = {};
  ASSERT_EQ(s2->GetProperties(sizeof(q), reinterpret_cast<BYTE*>(&q)), S_OK);
  EXPECT_EQ(q.dwTypeSpecificFlags, 0u);
  EXPECT_EQ(q.dwSampleFlags, 0u);
  EXPECT_EQ(q.dwStreamId, static_cast<DWORD>(AM_STREAM_MEDIA));
  EXPECT_EQ(reused->GetMediaTime(&a, &b), VFW_E_MEDIA_TIME_NOT_SET);
  s2.Reset();
  reused.Reset();
  allocator->Decommit();
}

TEST(Allocator, SampleTimesAndLengths) {
  ComPtr<IMemAllocator> allocator = Committed(1, 64);
  ComPtr<IMediaSample> s = Take(allocator.Get());
  REFERENCE_TIME start = 50, stop = 0;
  // With only a start given, GetTime reports success with a note and makes up a stop one unit
  // later: 50 gives 51.
  s->SetTime(&start, nullptr);
  REFERENCE_TIME a = 0, b = 0;
  EXPECT_EQ(s->GetTime(&a, &b), VFW_S_NO_STOP_TIME);
  EXPECT_EQ(b, 51);
  // The buffer holds 64 bytes, so 65 is the first length refused and 64 the last accepted.
  EXPECT_EQ(s->SetActualDataLength(65), VFW_E_BUFFER_OVERFLOW);
  EXPECT_EQ(s->SetActualDataLength(64), S_OK);
  // A null start clears the times, even though a stop is passed.
  s->SetTime(nullptr, &stop);
  EXPECT_EQ(s->GetTime(&a, &b), VFW_E_SAMPLE_TIME_NOT_SET);
  s.Reset();
  allocator->Decommit();
}

TEST(Allocator, WaitingGetBufferWakesOnReleaseAndLeavesOnDecommit) {
  ComPtr<IMemAllocator> allocator = Committed(1, 64);
  ComPtr<IMediaSample> held = Take(allocator.Get());
  ComPtr<IMediaSample> none;
  EXPECT_EQ(allocator->GetBuffer(none.ReleaseAndGetAddressOf(), nullptr, nullptr, AM_GBF_NOWAIT),
            VFW_E_TIMEOUT);

  // E_PENDING marks a call that has not returned yet. The value is atomic because the waiting
  // thread writes it while the test reads it.
  std::atomic<HRESULT> got{E_PENDING};
  std::thread waiter([&] {
    IMediaSample* s = nullptr;
    got = allocator->GetBuffer(&s, nullptr, nullptr, 0);
    // Without this release the sole buffer would stay out and the Take after the join would block.
    if (s) s->Release();
  });
  // Gives the thread time to reach the blocking call, so that the release below is what wakes it.
  Sleep(50);
  EXPECT_EQ(got.load(), E_PENDING);
  held.Reset();
  waiter.join();
  EXPECT_EQ(got.load(), S_OK);

  held = Take(allocator.Get());
  got = E_PENDING;
  std::thread leaver([&] {
    IMediaSample* s = nullptr;
    got = allocator->GetBuffer(&s, nullptr, nullptr, 0);
  });
  Sleep(50);
  // The buffer is still held here, so only the decommit can end the wait, and it ends it with an
  // error and no sample.
  allocator->Decommit();
  leaver.join();
  EXPECT_EQ(got.load(), VFW_E_NOT_COMMITTED);
  held.Reset();
}

// Lives on the test's stack, so Release only counts and never deletes. The final count then tells
// whether the allocator gave back its reference.
class CountingNotify final : public IMemAllocatorNotifyCallbackTemp {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP NotifyRelease() override {
    ++released;
    return S_OK;
  }
  ULONG refs = 0;
  int released = 0;
};

TEST(Allocator, ReleaseCallbackAndFreeCount) {
  ComPtr<IMemAllocator> allocator = Committed(3, 64);
  ComPtr<IMemAllocatorCallbackTemp> callback;
  ASSERT_EQ(allocator.As(&callback), S_OK);
  CountingNotify notify;
  callback->SetNotify(&notify);
  ComPtr<IMediaSample> a = Take(allocator.Get()), b = Take(allocator.Get());
  LONG free = 0;
  callback->GetFreeCount(&free);
  // Two of the three buffers are out, which leaves one free.
  EXPECT_EQ(free, 1);
  a.Reset();
  b.Reset();
  EXPECT_EQ(notify.released, 2);
  callback->GetFreeCount(&free);
  EXPECT_EQ(free, 3);
  // Must happen while notify still exists; it makes the allocator drop its reference to the stack
  // object.
  callback->SetNotify(nullptr);
  EXPECT_EQ(notify.refs, 0u);
  allocator->Decommit();
}

}  // namespace
