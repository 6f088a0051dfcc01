/*
 * Runs an output queue between a producing test and a RecordingPin that logs what reaches it, and
 * checks order, batching, flushing, failure and destruction. SampleSource stamps each sample with
 * an index, by which it is recognised among the pin's events. Every sample has to return to its
 * allocator, so a free count equal to the total shows that none was lost. Where the queue has a
 * worker thread, a test can hold the pin to make samples pile up, and waits for the pin to reach a
 * state before checking it. Pin and source are declared before the queue and so outlive it.
 */
#include "dshow/output_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dshow/com_ptr.h"
#include "dshow/mem_allocator.h"
#include "support/dshow_recording_pin.h"

namespace {

using dshow::ComPtr;
using dshow_test::Event;
using dshow_test::RecordingPin;

// Transport-packet-sized samples from a committed allocator, stamped with their index.
class SampleSource {
 public:
  explicit SampleSource(LONG count) {
    HRESULT hr = S_OK;
    auto* a = new CMemAllocator(L"queue test", nullptr, &hr);
    a->NonDelegatingQueryInterface(IID_IMemAllocator, allocator_.ReleaseAndGetVoidAddress());
    ALLOCATOR_PROPERTIES p = {count, 184, 1, 0};
    allocator_->SetProperties(&p, &p);
    allocator_->Commit();
    count_ = count;
  }
  // Lets the committed allocator drop its reference to itself; without this it would outlive the
  // source.
  ~SampleSource() { allocator_->Decommit(); }

  // Blocks while all samples are out. A source smaller than the run therefore paces the producer,
  // and a test that holds the pin needs more samples than it queues. The caller gets a reference,
  // which the queue's Receive takes over whether it accepts the sample or not.
  IMediaSample* Next(REFERENCE_TIME index) {
    IMediaSample* s = nullptr;
    allocator_->GetBuffer(&s, nullptr, nullptr, 0);
    REFERENCE_TIME stop = index + 1;
    s->SetTime(&index, &stop);
    return s;
  }
  LONG Free() {
    ComPtr<IMemAllocatorCallbackTemp> callback;
    allocator_.As(&callback);
    LONG free = 0;
    callback->GetFreeCount(&free);
    return free;
  }
  LONG Count() const { return count_; }

 private:
  ComPtr<IMemAllocator> allocator_;
  LONG count_ = 0;
};

TEST(OutputQueue, KeepsSamplesSegmentsAndEndOfStreamInOrderAndLosesNothing) {
  RecordingPin pin;
  SampleSource source(64);
  std::vector<Event> expected;
  {
    HRESULT hr = S_OK;
    COutputQueue queue(&pin, &hr, FALSE, TRUE, 1, FALSE, 512);
    ASSERT_EQ(hr, S_OK);
    ASSERT_TRUE(queue.IsQueued());
    for (REFERENCE_TIME i = 0; i < 20000; ++i) {
      // A segment goes ahead of the sample with the same index, at 0, 1000 and so on: 20 segments,
      // 20000 samples and one end of stream make 20021 events.
      if (i % 1000 == 0) {
        queue.NewSegment(i, i + 1000, 1.0);
        expected.push_back({Event::Segment, i, 0});
      }
      ASSERT_EQ(queue.Receive(source.Next(i)), S_OK);
      expected.push_back({Event::Sample, i, 0});
    }
    queue.EOS();
    expected.push_back({Event::EndOfStream, 0, 0});
    // Waits inside the block, because destroying the queue may drop what it still holds.
    ASSERT_TRUE(pin.WaitFor([&] { return pin.events.size() == expected.size(); }));
  }
  const std::vector<Event> events = pin.Events();
  ASSERT_EQ(events.size(), expected.size());
  for (size_t i = 0; i < events.size(); ++i) {
    ASSERT_TRUE(events[i] == expected[i]) << "at " << i;
    // Comparing events leaves out the thread, so it is checked here: nothing may be delivered on
    // the producer's thread.
    ASSERT_NE(events[i].thread, GetCurrentThreadId());
  }
  EXPECT_EQ(source.Free(), source.Count());
  // Once destroyed, the queue must have given back its reference to the pin.
  EXPECT_EQ(pin.refs.load(), 0);
}

TEST(OutputQueue, ReceiveDoesNotWaitForASlowDownstreamAndTheWorkerTakesAllThatWaits) {
  RecordingPin pin;
  SampleSource source(600);
  HRESULT hr = S_OK;
  // Batches of up to 1000, not exact: what a batch holds shows how much the worker took in one go.
  COutputQueue queue(&pin, &hr, FALSE, TRUE, 1000, FALSE, 512);
  pin.SetHold(true);
  queue.Receive(source.Next(0));
  // The worker has to be inside the pin before the rest is sent, or the first sample could join
  // the others in a batch.
  ASSERT_TRUE(pin.WaitFor([&] { return pin.inReceive == 1; }));
  // The worker is stuck downstream; the producer goes on regardless.
  for (REFERENCE_TIME i = 1; i <= 500; ++i) ASSERT_EQ(queue.Receive(source.Next(i)), S_OK);
  EXPECT_EQ(pin.samples, 0);
  pin.SetHold(false);
  ASSERT_TRUE(pin.WaitFor([&] { return pin.samples == 501; }));
  // The first went alone (Receive); the 500 that waited meanwhile went as one batch.
  ASSERT_EQ(pin.batches.size(), 1u);
  EXPECT_EQ(pin.batches[0], 500);
}

TEST(OutputQueue, FlushReleasesAllItHoldsAndNothingFromBeforeArrivesAfterIt) {
  RecordingPin pin;
  SampleSource source(128);
  HRESULT hr = S_OK;
  COutputQueue queue(&pin, &hr, FALSE, TRUE, 1, FALSE, 512);
  pin.SetHold(true);
  queue.Receive(source.Next(0));
  ASSERT_TRUE(pin.WaitFor([&] { return pin.inReceive == 1; }));
  // Puts 99 samples, a segment and an end of stream behind the held sample, so that the flush has
  // something of each kind to discard.
  for (REFERENCE_TIME i = 1; i < 100; ++i) queue.Receive(source.Next(i));
  queue.NewSegment(5, 6, 1.0);
  queue.EOS();

  queue.BeginFlush();
  // While flushing nothing is taken.
  EXPECT_EQ(queue.Receive(source.Next(500)), S_FALSE);
  queue.EndFlush();
  // Every sample is back, even the one held in the pin, although the hold is lifted only
  // afterwards. The refused sample counts too.
  EXPECT_EQ(source.Free(), source.Count());
  EXPECT_TRUE(queue.IsIdle());
  pin.SetHold(false);

  queue.Receive(source.Next(1000));
  ASSERT_TRUE(pin.WaitFor([&] { return pin.samples == 1; }));
  const std::vector<Event> events = pin.Events();
  // Begin, end and the new sample are all that was logged: neither the held sample nor the queued
  // segment and end of stream got through.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, Event::BeginFlush);
  EXPECT_EQ(events[1].kind, Event::EndFlush);
  EXPECT_TRUE(events[2] == (Event{Event::Sample, 1000, 0}));
}

TEST(OutputQueue, DropsSamplesAfterADownstreamFailureUntilTheNextFlush) {
  RecordingPin pin;
  SampleSource source(16);
  HRESULT hr = S_OK;
  COutputQueue queue(&pin, &hr, FALSE, TRUE, 1, FALSE, 512);
  pin.failNext = true;
  queue.Receive(source.Next(0));
  ASSERT_TRUE(pin.WaitFor([&] { return pin.samples == 1; }));
  while (!queue.IsIdle()) Sleep(1);
  EXPECT_EQ(queue.Receive(source.Next(1)), S_FALSE);
  queue.EOS();  // end of stream still goes, so that the graph completes
  // The two events are sample 0 and the end of stream; sample 1 was dropped.
  ASSERT_TRUE(pin.WaitFor([&] { return pin.events.size() == 2; }));
  // The flush clears the remembered failure, so the next sample is accepted again.
  queue.BeginFlush();
  queue.EndFlush();
  EXPECT_EQ(queue.Receive(source.Next(2)), S_OK);
  ASSERT_TRUE(pin.WaitFor([&] { return pin.samples == 2; }));
  EXPECT_EQ(pin.Events().back().value, 2);
  // The worker lets a sample go once the pin's Receive has returned, a moment after the pin counted it.
  for (int waited = 0; waited < 5000 && source.Free() != source.Count(); ++waited) Sleep(1);
  EXPECT_EQ(source.Free(), source.Count());
}

TEST(OutputQueue, ExactBatchesWaitUntilFullOrSentAnyway) {
  RecordingPin pin;
  SampleSource source(16);
  HRESULT hr = S_OK;
  COutputQueue queue(&pin, &hr, FALSE, TRUE, 4, TRUE, 512);
  // Three samples do not fill an exact batch of four, so they stay in the queue until SendAnyway
  // pushes them out.
  for (REFERENCE_TIME i = 0; i < 3; ++i) queue.Receive(source.Next(i));
  Sleep(50);
  EXPECT_EQ(pin.samples, 0);
  queue.SendAnyway();
  ASSERT_TRUE(pin.WaitFor([&] { return pin.samples == 3; }));
  // Samples 3 to 6 fill a batch of four, which goes out without a further call.
  for (REFERENCE_TIME i = 3; i < 7; ++i) queue.Receive(source.Next(i));
  ASSERT_TRUE(pin.WaitFor([&] { return pin.samples == 7; }));
  ASSERT_EQ(pin.batches.size(), 2u);
  EXPECT_EQ(pin.batches[0], 3);
  EXPECT_EQ(pin.batches[1], 4);
}

TEST(OutputQueue, DirectModeDeliversOnTheCallersThread) {
  RecordingPin pin;
  SampleSource source(4);
  HRESULT hr = S_OK;
  COutputQueue queue(&pin, &hr, FALSE, FALSE, 1, FALSE, 16);
  ASSERT_FALSE(queue.IsQueued());
  EXPECT_EQ(queue.Receive(source.Next(7)), S_OK);
  queue.EOS();
  // Without a worker, delivery is finished when the calls return, so there is nothing to wait for.
  const std::vector<Event> events = pin.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0] == (Event{Event::Sample, 7, 0}));
  EXPECT_EQ(events[0].thread, GetCurrentThreadId());
  EXPECT_EQ(events[1].kind, Event::EndOfStream);
}

TEST(OutputQueue, DestructionReleasesWhatIsStillQueued) {
  RecordingPin pin;
  SampleSource source(32);
  {
    HRESULT hr = S_OK;
    COutputQueue queue(&pin, &hr, FALSE, TRUE, 1, FALSE, 512);
    pin.SetHold(true);
    queue.Receive(source.Next(0));
    // With the worker known to be inside the pin, the samples sent next are sure to be waiting in
    // the queue.
    ASSERT_TRUE(pin.WaitFor([&] { return pin.inReceive == 1; }));
    for (REFERENCE_TIME i = 1; i < 20; ++i) queue.Receive(source.Next(i));
    pin.SetHold(false);  // the held one completes; the destructor may drop the rest
  }
  EXPECT_EQ(source.Free(), source.Count());
  EXPECT_EQ(pin.refs.load(), 0);
}

TEST(OutputQueue, FlushesRacingAProducerLoseNothingAndLetNothingOldThrough) {
  RecordingPin pin;
  SampleSource source(256);
  std::vector<REFERENCE_TIME> postedBeforeFlush;
  std::atomic<REFERENCE_TIME> posted{0};
  {
    HRESULT hr = S_OK;
    COutputQueue queue(&pin, &hr, FALSE, TRUE, 1, FALSE, 512);
    std::atomic<bool> stop{false};
    std::thread producer([&] {
      for (REFERENCE_TIME i = 0; !stop; ++i) {
        queue.Receive(source.Next(i));
        // Stored only after Receive has returned. A value of 40 thus says that samples 0 to 39
        // were handed over, while sample 40 may still be on its way.
        posted = i + 1;
      }
    });
    for (int round = 0; round < 200; ++round) {
      // Pauses of 0, 1 and 2 ms in turn make the flushes hit the producer at different moments.
      Sleep(round % 3);
      // Must be read before BeginFlush: every index below this mark was handed over before the
      // flush and may not arrive after it.
      postedBeforeFlush.push_back(posted.load());
      queue.BeginFlush();
      queue.EndFlush();
    }
    stop = true;
    producer.join();
  }
  // Every sample came back to its allocator, delivered or dropped.
  EXPECT_EQ(source.Free(), source.Count());
  const std::vector<Event> events = pin.Events();
  size_t flush = 0;
  REFERENCE_TIME last = -1, oldest = 0;
  int delivered = 0;
  for (const Event& e : events) {
    // Flush events arrive in the order of the rounds, so each EndFlush takes the next mark as the
    // new lower limit. With a mark of 40, a later sample 39 fails the test.
    if (e.kind == Event::EndFlush) oldest = postedBeforeFlush[flush++];
    if (e.kind != Event::Sample) continue;
    // Indices must rise strictly, which rules out duplicates but allows the gaps that flushes
    // leave.
    ASSERT_GT(e.value, last) << "out of order";
    ASSERT_GE(e.value, oldest) << "a sample from before flush " << flush << " arrived after it";
    last = e.value;
    ++delivered;
  }
  EXPECT_EQ(flush, postedBeforeFlush.size());
  // Without this, a run in which every sample was dropped would pass.
  EXPECT_GT(delivered, 0);
}

}  // namespace
