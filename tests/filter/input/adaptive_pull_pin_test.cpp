// The pull worker against an in-memory source and the platform's file source: passes, short reads,
// alignment, a growing source, repeated passes requested by the end-of-stream handler, read failures, and
// the overlapped mode over IAsyncReader::Request and WaitForNext.
#include "filter/input/adaptive_pull_pin.h"

#include <gtest/gtest.h>
#include <uuids.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "dshow/com_ptr.h"
#include "filter/input/sequential_allocator.h"
#include "filter/support/memory_reader.h"
#include "support/media.h"

namespace {

using dshow::ComPtr;
using vqtest::MemoryReader;

std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), uint8_t{0});
  return v;
}

// Records what the worker hands over, bytes included; the test decides what end of stream answers.
class RecordingPin : public DMX::CAdaptivePullPin {
 public:
  struct Delivery {
    REFERENCE_TIME absoluteStart;
    REFERENCE_TIME requestedStart;
    LONG length;
    bool discontinuity;
    REFERENCE_TIME start;  // the sample's own times, relative to the aligned start of the pass
    REFERENCE_TIME stop;
  };

  explicit RecordingPin(LONG bufferSize, LONG alignment = 1, LONG buffers = 4)
      : bufferSize_(bufferSize), alignment_(alignment), buffers_(buffers) {}
  ~RecordingPin() override { Disconnect(); }

  // Runs one pass to its end of stream.
  void Play() {
    ASSERT_EQ(Active(), S_OK);
    WaitUntil([this] { return ended_; });
  }
  // Starts a pass and waits until it ends through end of stream or an error.
  void PlayToEndOrError() {
    ASSERT_EQ(Active(), S_OK);
    WaitUntil([this] { return ended_ || !errors.empty(); });
  }
  void WaitUntil(const std::function<bool()>& done) {
    std::unique_lock guard(lock_);
    changed_.wait(guard, done);
  }

  std::function<HRESULT(RecordingPin&)> onEndOfStream;
  // Asked before each sample is recorded; its answer is the sample's.
  std::function<HRESULT(RecordingPin&)> onReceive;
  std::vector<Delivery> deliveries;
  std::vector<uint8_t> bytes;
  std::vector<HRESULT> errors;
  int endOfStreams = 0;

 protected:
  HRESULT DecideAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES*) override {
    ALLOCATOR_PROPERTIES request = {buffers_, bufferSize_, alignment_, 0};
    return CAdaptivePullPin::DecideAllocator(preferred, &request);
  }
  HRESULT Receive(IMediaSample* sample, REFERENCE_TIME absoluteStart,
                  REFERENCE_TIME requestedStart) override {
    const HRESULT hr = onReceive ? onReceive(*this) : S_OK;
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::lock_guard guard(lock_);
    deliveries.push_back({absoluteStart, requestedStart, sample->GetActualDataLength(),
                          sample->IsDiscontinuity() == S_OK, start, stop});
    bytes.insert(bytes.end(), data, data + sample->GetActualDataLength());
    changed_.notify_all();
    return hr;
  }
  HRESULT EndOfStream() override {
    const HRESULT hr = onEndOfStream ? onEndOfStream(*this) : S_OK;
    std::lock_guard guard(lock_);
    ++endOfStreams;
    if (hr == S_OK) ended_ = true;
    changed_.notify_all();
    return hr;
  }
  void OnError(HRESULT hr) override {
    std::lock_guard guard(lock_);
    errors.push_back(hr);
    changed_.notify_all();
  }
  void BeginFlush() override {}
  void EndFlush() override {}
  void OnSeek() override {}
  bool ShouldContinue() override { return true; }

 private:
  LONG bufferSize_;
  LONG alignment_;
  LONG buffers_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool ended_ = false;
};

constexpr REFERENCE_TIME kUnit = 10'000'000;

TEST(AdaptivePullPin, ReadsAPassToAShortLastBuffer) {
  MemoryReader reader(Bytes(10'000));
  RecordingPin pin(2048);
  ASSERT_EQ(pin.Connect(&reader, nullptr, TRUE), S_OK);
  EXPECT_EQ(pin.Connect(&reader, nullptr, TRUE), VFW_E_ALREADY_CONNECTED);
  pin.Play();
  ASSERT_EQ(pin.deliveries.size(), 5u);
  EXPECT_EQ(pin.deliveries[4].length, 1808);
  EXPECT_EQ(pin.deliveries[4].absoluteStart, 8192 * kUnit);
  EXPECT_TRUE(pin.deliveries[0].discontinuity);
  EXPECT_FALSE(pin.deliveries[1].discontinuity);
  EXPECT_EQ(pin.endOfStreams, 1);
  EXPECT_TRUE(pin.errors.empty());
  pin.Inactive();
}

TEST(AdaptivePullPin, AlignsTheStartAndReportsTheRequestedOne) {
  MemoryReader reader(Bytes(20'000));
  RecordingPin pin(2048, 512);
  ASSERT_EQ(pin.Connect(&reader, nullptr, TRUE), S_OK);
  pin.Seek(5000 * kUnit, INT64_MAX, true);
  pin.Play();
  ASSERT_FALSE(pin.deliveries.empty());
  EXPECT_EQ(pin.deliveries[0].absoluteStart, 4608 * kUnit);
  for (const auto& d : pin.deliveries) EXPECT_EQ(d.requestedStart, 5000 * kUnit);
  pin.Inactive();
}

TEST(AdaptivePullPin, FollowsAGrowingSource) {
  MemoryReader reader(Bytes(10'000));
  reader.SetVisible(4096);  // the length is an estimate: reading goes on while reads come back full
  RecordingPin pin(2048);
  ASSERT_EQ(pin.Connect(&reader, nullptr, TRUE), S_OK);
  pin.Play();
  ASSERT_EQ(pin.deliveries.size(), 5u);
  EXPECT_EQ(pin.deliveries.back().length, 1808);
  pin.Inactive();
}

TEST(AdaptivePullPin, EndOfStreamCanAskForAnotherPass) {
  MemoryReader reader(Bytes(6000));
  RecordingPin pin(2048);
  ASSERT_EQ(pin.Connect(&reader, nullptr, TRUE), S_OK);
  pin.onEndOfStream = [](RecordingPin& p) {
    if (p.endOfStreams > 0) return S_OK;
    p.Seek(0, 2048 * kUnit, false);  // from the worker: no flush, the pass starts over
    return S_FALSE;
  };
  pin.Play();
  ASSERT_EQ(pin.deliveries.size(), 4u);
  EXPECT_EQ(pin.deliveries[3].absoluteStart, 0);
  EXPECT_TRUE(pin.deliveries[3].discontinuity);
  pin.Inactive();
  EXPECT_EQ(pin.Inactive(), S_OK);
}

TEST(AdaptivePullPin, AFailedReadEndsThePassWithAnError) {
  MemoryReader reader(Bytes(10'000));
  reader.FailReadAt(5000, E_ACCESSDENIED);
  RecordingPin pin(2048);
  ASSERT_EQ(pin.Connect(&reader, nullptr, TRUE), S_OK);
  pin.Play();
  EXPECT_EQ(pin.deliveries.size(), 2u);
  ASSERT_EQ(pin.errors.size(), 1u);
  EXPECT_EQ(pin.errors[0], E_ACCESSDENIED);
  pin.Inactive();
}

// The overlapped mode, against both the in-memory reader and the platform's file source over one file of
// the test media. The two differ where it matters: the file source may complete two requests out of order,
// and a flush makes it drop its requests where the in-memory reader hands them back. The allocator is the
// input pin's ring, whose strict buffer order turns a sample never given back into a hang, and whose free
// count shows every sample back.
class AsyncPullTest : public ::testing::Test {
 protected:
  static constexpr LONG kSize = 2048;

  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
  void TearDown() override {
    filePin_.Reset();
    fileSource_.Reset();
    CoUninitialize();
  }

  // The source's bytes: a file whose length is no multiple of the buffer size, so the last read is short.
  const std::vector<uint8_t>& FileBytes() {
    if (bytes_.empty()) bytes_ = vqtest::ReadFile(vqtest::Media("es_mpeg2.m2v"));
    return bytes_;
  }
  // The reader the pull pin connects to: the platform's file source's output pin, or a MemoryReader.
  IUnknown* Upstream(bool stock, MemoryReader& memory) {
    if (!stock) return &memory;
    CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                     fileSource_.ReleaseAndGetVoidAddress());
    EXPECT_TRUE(fileSource_);
    if (!fileSource_) return nullptr;
    ComPtr<IFileSourceFilter> load;
    fileSource_->QueryInterface(IID_IFileSourceFilter, load.ReleaseAndGetVoidAddress());
    std::wstring path = vqtest::Media("es_mpeg2.m2v").wstring();
    for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
    EXPECT_EQ(load->Load((L"Z:" + path).c_str(), nullptr), S_OK);
    ComPtr<IEnumPins> pins;
    fileSource_->EnumPins(pins.ReleaseAndGetAddressOf());
    EXPECT_EQ(pins->Next(1, filePin_.ReleaseAndGetAddressOf(), nullptr), S_OK);
    return filePin_.Get();
  }
  // A fresh input allocator, handed to the pull pin as the one it prefers.
  IMemAllocator* NewAllocator() {
    HRESULT hr = S_OK;
    ring_ = new DMX::CSequentialAllocator(&hr);
    ring_->NonDelegatingQueryInterface(IID_IMemAllocator, allocator_.ReleaseAndGetVoidAddress());
    return allocator_.Get();
  }
  // After the worker stopped: every sample is back in the allocator and none is left with the reader.
  void ExpectAllSamplesBack(RecordingPin& pin, LONG buffers, MemoryReader& memory) {
    EXPECT_FALSE(pin.ThreadExists());
    EXPECT_EQ(pin.Allocator(), allocator_.Get()) << "the reader chose an allocator of its own";
    LONG free = 0;
    ring_->GetFreeCount(&free);
    EXPECT_EQ(free, buffers);
    EXPECT_EQ(memory.Outstanding(), 0u);
  }
  // The deliveries continue each other from start, the first alone marked as a discontinuity.
  static void ExpectContiguous(const RecordingPin& pin, LONGLONG start, bool exactStops) {
    LONGLONG at = start;
    for (size_t i = 0; i < pin.deliveries.size(); ++i) {
      const auto& d = pin.deliveries[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(d.absoluteStart, at * kUnit);
      EXPECT_EQ(d.start, (at - start) * kUnit);
      if (exactStops) {
        EXPECT_EQ(d.stop, (at - start + d.length) * kUnit);
      }
      EXPECT_EQ(d.discontinuity, i == 0);
      at += d.length;
    }
  }

  std::vector<uint8_t> bytes_;
  ComPtr<IBaseFilter> fileSource_;
  ComPtr<IPin> filePin_;
  DMX::CSequentialAllocator* ring_ = nullptr;
  ComPtr<IMemAllocator> allocator_;
};

struct WholeReadCase {
  const char* name;
  bool stock;  // the platform's file source, else the in-memory reader
  LONG buffers;
};

class AsyncWholeRead : public AsyncPullTest, public ::testing::WithParamInterface<WholeReadCase> {};

// Both modes deliver every byte of the source in order, each sample continuing the last, and end with one
// end of stream; the overlapped mode stops its last sample at the source's end.
TEST_P(AsyncWholeRead, DeliversEveryByteInOrderLikeTheSynchronousMode) {
  const WholeReadCase c = GetParam();
  const std::vector<uint8_t>& file = FileBytes();
  ASSERT_NE(file.size() % kSize, 0u);
  for (const BOOL synchronous : {TRUE, FALSE}) {
    SCOPED_TRACE(synchronous ? "synchronous" : "asynchronous");
    MemoryReader memory(file);
    RecordingPin pin(kSize, 1, c.buffers);
    IUnknown* upstream = Upstream(c.stock, memory);
    ASSERT_TRUE(upstream);
    ASSERT_EQ(pin.Connect(upstream, NewAllocator(), synchronous), S_OK);
    pin.Play();
    pin.Inactive();
    EXPECT_EQ(pin.bytes, file);
    ASSERT_EQ(pin.deliveries.size(), (file.size() + kSize - 1) / kSize);
    EXPECT_EQ(pin.deliveries.back().length, static_cast<LONG>(file.size() % kSize));
    ExpectContiguous(pin, 0, !synchronous);
    EXPECT_EQ(pin.endOfStreams, 1);
    EXPECT_TRUE(pin.errors.empty());
    ExpectAllSamplesBack(pin, c.buffers, memory);
    pin.Disconnect();
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, AsyncWholeRead,
                         ::testing::Values(WholeReadCase{"MemoryOneBuffer", false, 1},
                                           WholeReadCase{"MemoryTwoBuffers", false, 2},
                                           WholeReadCase{"MemoryManyBuffers", false, 16},
                                           WholeReadCase{"FileSourceOneBuffer", true, 1},
                                           WholeReadCase{"FileSourceTwoBuffers", true, 2},
                                           WholeReadCase{"FileSourceManyBuffers", true, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop inside the source ends the pass there: the last sample is cut at the stop, and every sample
// reports the requested start.
TEST_F(AsyncPullTest, AStopBeforeTheEndEndsThePassThere) {
  const std::vector<uint8_t>& file = FileBytes();
  constexpr LONGLONG kStart = 5000, kStop = 11'000;
  for (const bool stock : {false, true}) {
    SCOPED_TRACE(stock ? "file source" : "memory");
    MemoryReader memory(file);
    RecordingPin pin(kSize, 1, 3);
    ASSERT_EQ(pin.Connect(Upstream(stock, memory), NewAllocator(), FALSE), S_OK);
    pin.Seek(kStart * kUnit, kStop * kUnit, true);
    pin.Play();
    pin.Inactive();
    EXPECT_EQ(pin.bytes, std::vector<uint8_t>(file.begin() + kStart, file.begin() + kStop));
    ASSERT_EQ(pin.deliveries.size(), 3u);
    EXPECT_EQ(pin.deliveries.back().length, (kStop - kStart) % kSize);
    ExpectContiguous(pin, kStart, true);
    for (const auto& d : pin.deliveries) EXPECT_EQ(d.requestedStart, kStart * kUnit);
    EXPECT_EQ(pin.endOfStreams, 1);
    ExpectAllSamplesBack(pin, 3, memory);
    pin.Disconnect();
  }
}

// A refused request or a failed read ends the pass through OnError without end of stream, and a length
// query that fails mid-pass ends it with end of stream; no sample stays held or in flight.
TEST_F(AsyncPullTest, FailuresEndThePassAndGiveEverySampleBack) {
  struct Case {
    const char* name;
    std::function<void(MemoryReader&, RecordingPin&)> arm;
    size_t delivered;  // samples of 2,048 bytes that reach the owner before the pass ends
    bool error;
    int endOfStreams;
  };
  const Case cases[] = {
      {"request refused", [](MemoryReader& r, RecordingPin&) { r.FailRequestAt(5000, E_ACCESSDENIED); }, 1,
       true, 0},
      {"read failed", [](MemoryReader& r, RecordingPin&) { r.FailReadAt(5000, E_ACCESSDENIED); }, 2, true, 0},
      {"length failed",
       [](MemoryReader& r, RecordingPin& p) {
         p.onReceive = [&r](RecordingPin& pin) {
           if (pin.deliveries.size() == 1) r.FailLength(E_FAIL);
           return S_OK;
         };
       },
       2, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryReader memory(std::vector<uint8_t>(FileBytes().begin(), FileBytes().begin() + 10'000));
    RecordingPin pin(kSize, 1, 4);
    ASSERT_EQ(pin.Connect(&memory, NewAllocator(), FALSE), S_OK);
    c.arm(memory, pin);
    pin.PlayToEndOrError();
    pin.Inactive();
    ASSERT_EQ(pin.deliveries.size(), c.delivered);
    ExpectContiguous(pin, 0, true);
    EXPECT_EQ(pin.bytes,
              std::vector<uint8_t>(FileBytes().begin(), FileBytes().begin() + c.delivered * kSize));
    EXPECT_EQ(pin.errors, c.error ? std::vector<HRESULT>{E_ACCESSDENIED} : std::vector<HRESULT>{});
    EXPECT_EQ(pin.endOfStreams, c.endOfStreams);
    ExpectAllSamplesBack(pin, 4, memory);
    pin.Disconnect();
  }
}

// A stop or a flushing seek given while the worker reads ends the pass at once, as a command and not as a
// failure; the flushing seek then reads the new range to its end and the stop leaves no worker behind.
TEST_F(AsyncPullTest, ACommandWhileRunningEndsThePass) {
  const std::vector<uint8_t>& file = FileBytes();
  for (const bool stock : {false, true}) {
    for (const bool stop : {true, false}) {
      SCOPED_TRACE(std::string(stock ? "file source, " : "memory, ") + (stop ? "stop" : "flushing seek"));
      MemoryReader memory(file);
      RecordingPin pin(kSize, 1, 4);
      ASSERT_EQ(pin.Connect(Upstream(stock, memory), NewAllocator(), FALSE), S_OK);
      // The third sample waits in the owner until the command is given.
      std::atomic<bool> holding{false};
      pin.onReceive = [&holding](RecordingPin& p) {
        if (p.deliveries.size() == 2 && !holding.exchange(true)) {
          while (!p.CheckRequest(nullptr)) Sleep(1);
        }
        return S_OK;
      };
      ASSERT_EQ(pin.Active(), S_OK);
      while (!holding) Sleep(1);
      if (stop) {
        EXPECT_EQ(pin.Inactive(), S_OK);
        EXPECT_EQ(pin.deliveries.size(), 3u);
        EXPECT_EQ(pin.endOfStreams, 0);
      } else {
        ASSERT_EQ(pin.Seek(0, INT64_MAX, true), S_OK);
        pin.WaitUntil([&pin] { return pin.endOfStreams > 0; });
        pin.Inactive();
        // The new pass starts over from byte 0 behind a discontinuity and reads to the end.
        ASSERT_GE(pin.deliveries.size(), 4u);
        EXPECT_TRUE(pin.deliveries[3].discontinuity);
        EXPECT_EQ(pin.deliveries[3].absoluteStart, 0);
        EXPECT_EQ(std::vector<uint8_t>(pin.bytes.begin() + 3 * kSize, pin.bytes.end()), file);
        EXPECT_EQ(pin.endOfStreams, 1);
      }
      EXPECT_EQ(std::vector<uint8_t>(pin.bytes.begin(), pin.bytes.begin() + 3 * kSize),
                std::vector<uint8_t>(file.begin(), file.begin() + 3 * kSize));
      EXPECT_TRUE(pin.errors.empty());
      ExpectAllSamplesBack(pin, 4, memory);
      pin.Disconnect();
    }
  }
}

}  // namespace
