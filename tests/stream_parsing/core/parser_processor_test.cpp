// The processor framework over a toy format: the caller contract, the carry-over of owed payload and of
// units that reach past a chunk, cut headers, the final pass, and the in-place reassembly.
#include "stream_parsing/core/parser_processor.h"

#include <gtest/gtest.h>

#include <vector>

#include "stream_parsing/core/parser_processor_in_place.h"
#include "support/stream_parsing_core_toys.h"

namespace SPL {
namespace {

using namespace vqtest::toy;
using Generic = ParserProcessor<ToyParser, ToyConsumer, ToyStream>;
using InPlace = ParserProcessorInPlace<ToyParser, ToyConsumer, ToyStream>;

std::vector<uint8_t> Filler(size_t n) { return std::vector<uint8_t>(n, 0x55); }
void Put(std::vector<uint8_t>& v, std::initializer_list<uint8_t> bytes) { v.insert(v.end(), bytes); }

TEST(ParserProcessor, UnitTakenInPartIsPresentedAgainWithTheRest) {
  auto data = Filler(100);
  Put(data, {0, 0, 1, kFrame, 0});  // a frame of 5 bytes at offset 100...
  auto more = Filler(20);
  data.insert(data.end(), more.begin(), more.end());
  Generic proc;
  proc.Process(1000, data.data(), static_cast<uint32_t>(data.size()), 0, 0);
  EXPECT_EQ(proc.GetProcessed(), 105u);  // ...taken whole; the scan stops minRemaining bytes before the end
  EXPECT_EQ(proc.GetCarrySkip(), 0u);
  ASSERT_EQ(proc.GetStream().seen.size(), 1u);
  EXPECT_EQ(proc.GetStream().seen[0], (Seen{1100, kFrame, 0}));
}

TEST(ParserProcessor, ChunkWithoutUnitsIsReportedUnparsed) {
  const auto data = Filler(300);
  Generic proc;
  proc.Process(0, data.data(), 300, 0, 0);
  EXPECT_EQ(proc.GetProcessed(), 300u - 8u);
  EXPECT_EQ(proc.GetCarrySkip(), 0u);
  EXPECT_EQ(proc.GetStream().unparsed, 292u);
}

TEST(ParserProcessor, OnlyTheFirstRecognisedUnitCarriesTheDiscontinuity) {
  std::vector<uint8_t> data;
  Put(data, {0, 0, 1, 0x42});  // not recognised: does not take the flag
  Put(data, {0, 0, 1, kMarker, 0, 0, 1, kFrame, 0, 0x11, 0x22, 0x33});
  auto tail = Filler(10);
  data.insert(data.end(), tail.begin(), tail.end());
  Generic proc;
  proc.Process(0, data.data(), static_cast<uint32_t>(data.size()), 1, 0);
  const auto& seen = proc.GetStream().seen;
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (Seen{4, kMarker, 1}));
  EXPECT_EQ(seen[1], (Seen{8, kFrame, 0}));
}

TEST(ParserProcessor, OwedPayloadBypassesTheScanner) {
  std::vector<uint8_t> head;
  Put(head, {0, 0, 1, kPacket, 0, 40});
  auto pad = Filler(10);
  head.insert(head.end(), pad.begin(), pad.end());
  Generic proc;
  proc.Process(0, head.data(), static_cast<uint32_t>(head.size()), 0, 0);
  EXPECT_EQ(proc.GetProcessed(), head.size());
  // The next 20 bytes hold a start code, but they are owed: taken whole, nothing scanned.
  std::vector<uint8_t> body(20, 0);
  body[2] = 1;
  body[3] = kMarker;
  proc.Process(16, body.data(), 20, 0, 0);
  EXPECT_EQ(proc.GetProcessed(), 20u);
  EXPECT_EQ(proc.GetStream().seen.size(), 1u);
  // A target that claims 10 bytes more than a chunk holds: the caller skips them.
  struct Greedy : ToyStream {
    bool OnData(int64_t, const uint8_t*, uint32_t size, ConsumeInfo* info, uint8_t) override {
      info->consumed = size + 10;
      info->remaining = 0;
      info->target = nullptr;
      return true;
    }
  };
  ParserProcessor<ToyParser, ToyConsumer, Greedy> greedy;
  std::vector<uint8_t> first;
  Put(first, {0, 0, 1, kPacket, 0x10, 0});
  first.resize(16, 0x55);
  greedy.Process(0, first.data(), static_cast<uint32_t>(first.size()), 0, 0);
  ASSERT_EQ(greedy.GetProcessed(), 16u);
  greedy.Process(16, body.data(), 20, 0, 0);
  EXPECT_EQ(greedy.GetProcessed(), 20u);
  EXPECT_EQ(greedy.GetCarrySkip(), 10u);
}

TEST(ParserProcessor, AFrameReachingPastTheChunkCarriesItsOverhang) {
  std::vector<uint8_t> data;
  Put(data, {0, 0, 1, kFrame, 100});  // 105 bytes, 30 present
  data.resize(30, 0xEE);
  Generic proc;
  proc.Process(0, data.data(), 30, 0, 0);
  EXPECT_EQ(proc.GetProcessed(), 30u);
  EXPECT_EQ(proc.GetCarrySkip(), 75u);
}

TEST(ParserProcessor, AUnitTakenAsNothingIsNotRescannedForEver) {
  // A marker followed by a long run of zeros: each call must make progress and notify it once.
  std::vector<uint8_t> input;
  Put(input, {0, 0, 1, kMarker});
  input.resize(200000, 0);
  Generic proc;
  DriveWindowed(proc, input, {4096});
  ASSERT_EQ(proc.GetStream().seen.size(), 1u);
  EXPECT_EQ(proc.GetStream().seen[0].position, 0);
}

TEST(ParserProcessor, AHeaderCutByTheChunkIsParsedWithTheNextOne) {
  std::vector<uint8_t> data = Filler(50);
  Put(data, {0, 0, 1, kHeader, 0xAA, 1, 2});  // 7 of its 12 bytes; 2 more filler bytes after the cut
  Put(data, {3, 4});
  Generic proc;
  proc.Process(0, data.data(), static_cast<uint32_t>(data.size()), 0, 0);
  EXPECT_EQ(proc.GetProcessed(), 50u);
  EXPECT_TRUE(proc.GetStream().seen.empty());
  std::vector<uint8_t> rest(data.begin() + 50, data.end());
  Put(rest, {5, 6, 7});
  auto pad = Filler(20);
  rest.insert(rest.end(), pad.begin(), pad.end());
  proc.Process(50, rest.data(), static_cast<uint32_t>(rest.size()), 0, 0);
  ASSERT_EQ(proc.GetStream().seen.size(), 1u);
  EXPECT_EQ(proc.GetStream().seen[0], (Seen{50, kHeader, 0}));
}

TEST(ParserProcessor, AGarbageUnitIsHeldOnlyWithinTheBound) {
  std::vector<uint8_t> data;
  Put(data, {0, 0, 1, kHeader, 0x00});  // never parses
  data.resize(kCutUnitBound + 100, 0x55);
  Generic proc;
  proc.Process(0, data.data(), static_cast<uint32_t>(data.size()), 0, 0);
  EXPECT_EQ(proc.GetProcessed(), data.size() - 8);
}

TEST(ParserProcessor, TheFinalPassTakesUnitsWithinTheMargin) {
  std::vector<uint8_t> data = Filler(30);
  Put(data, {0, 0, 1, kMarker, 0x77});
  Generic proc;
  proc.Process(0, data.data(), static_cast<uint32_t>(data.size()), 0, 0);
  EXPECT_TRUE(proc.GetStream().seen.empty());
  const uint32_t held = static_cast<uint32_t>(data.size()) - proc.GetProcessed();
  proc.ProcessFinal(proc.GetProcessed(), data.data() + proc.GetProcessed(), held, 0);
  EXPECT_EQ(proc.GetProcessed(), held);
  ASSERT_EQ(proc.GetStream().seen.size(), 1u);
  EXPECT_EQ(proc.GetStream().seen[0].position, 30);
}

TEST(ParserProcessor, TheFinalPassReachesTheStream) {
  struct Draining : ToyStream {
    void Drain() override { ++drained; }
    int drained = 0;
  };
  ParserProcessor<ToyParser, ToyConsumer, Draining> generic;
  generic.ProcessFinal(0, nullptr, 0, 0);
  EXPECT_EQ(generic.GetStream().drained, 1);
  ParserProcessorInPlace<ToyParser, ToyConsumer, Draining> inPlace;
  std::vector<uint8_t> data = Filler(5);
  Put(data, {0, 0, 1, kMarker});
  inPlace.Process(0, data.data(), static_cast<uint32_t>(data.size()), 0, 1);
  EXPECT_TRUE(inPlace.GetStream().seen.empty());
  inPlace.ProcessFinal(0, nullptr, 0, 0);
  EXPECT_EQ(inPlace.GetStream().seen.size(), 1u);
  EXPECT_EQ(inPlace.GetStream().drained, 1);
  EXPECT_EQ(inPlace.GetBuffer().GetDataSize(), 0u);
}

TEST(ParserProcessor, ResetClearsCountersAndThePendingRecord) {
  std::vector<uint8_t> data;
  Put(data, {0, 0, 1, kPacket, 1, 0});
  Generic proc;
  proc.Process(0, data.data(), 6, 0, 0);
  proc.Reset();
  EXPECT_EQ(proc.GetProcessed(), 0u);
  EXPECT_TRUE(proc.GetStream().seen.empty());
  // Nothing is owed any more: the next bytes are scanned.
  std::vector<uint8_t> next;
  Put(next, {0, 0, 1, kMarker});
  next.resize(20, 0x55);
  proc.Process(6, next.data(), 20, 0, 0);
  EXPECT_EQ(proc.GetStream().seen.size(), 1u);
  std::unique_ptr<ParserProcessorBase> clone(proc.Clone());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetProcessed(), 0u);
}

// Whatever sizes the input is cut into, every unit is seen once, where it is, and the owed payload comes
// out whole.
TEST(ParserProcessor, SameUnitsWhateverTheChunkSizes) {
  const std::vector<std::vector<uint32_t>> cuts = {{1},    {3},       {7, 1, 190}, {188},
                                                   {4096}, {1 << 20}, {13, 2, 9}};
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    const ToyMedia media = MakeToyMedia(seed, 300, true);
    for (const auto& cut : cuts) {
      Generic proc;
      DriveWindowed(proc, media.bytes, cut);
      ASSERT_EQ(proc.GetStream().seen, media.units) << "seed " << seed << " cut " << cut[0];
      ASSERT_EQ(proc.GetStream().payload, media.payload) << "seed " << seed << " cut " << cut[0];
    }
  }
}

TEST(ParserProcessorInPlace, SameUnitsWhateverTheChunkSizes) {
  const std::vector<std::vector<uint32_t>> cuts = {{1}, {5}, {184}, {2025, 7}, {65536}};
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    const ToyMedia media = MakeToyMedia(seed, 300, false);
    for (const auto& cut : cuts) {
      InPlace proc;
      EXPECT_EQ(proc.GetBuffer().GetCapacity(), 0u);  // allocated on first use
      DriveChunks(proc, media.bytes, cut);
      ASSERT_EQ(proc.GetStream().seen, media.units) << "seed " << seed << " cut " << cut[0];
    }
  }
}

TEST(ParserProcessorInPlace, ContinuationOfAUnitTakenWholeIsDropped) {
  std::vector<uint8_t> first;
  Put(first, {0, 0, 1, kFrame, 250});
  first.resize(20, 0);
  InPlace proc;
  proc.Process(0, first.data(), 20, 0, 1);
  EXPECT_EQ(proc.GetBuffer().GetCapacity(), InPlace::kBufferSize);
  EXPECT_EQ(proc.GetPendingSkip(), 235u);
  // The frame's body holds what looks like units; three chunks later the next real one follows.
  std::vector<uint8_t> body(100, 0);
  body[10] = 1;
  body[11] = kMarker;
  proc.Process(20, body.data(), 100, 0, 0);
  proc.Process(120, body.data(), 100, 0, 0);
  EXPECT_EQ(proc.GetPendingSkip(), 35u);
  std::vector<uint8_t> last(35, 0x55);
  Put(last, {0, 0, 1, kMarker});
  last.resize(60, 0x55);
  proc.Process(220, last.data(), 60, 0, 0);
  const auto& seen = proc.GetStream().seen;
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], (Seen{255, kMarker, 0}));
  proc.ReleaseBuffers();
  EXPECT_EQ(proc.GetBuffer().GetCapacity(), 0u);
}

TEST(BaseParserSimple, MemchrScanFindsWhatTheByteWiseScanFinds) {
  std::mt19937 rng(3);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> data(rng() % 300);
    for (auto& b : data) b = static_cast<uint8_t>(rng() % 3);
    ToyParser fast;
    ToyParserByteWise slow;
    for (bool final : {false, true}) {
      fast.SetData(data.data(), static_cast<uint32_t>(data.size()));
      slow.SetData(data.data(), static_cast<uint32_t>(data.size()));
      fast.SetFinal(final);
      slow.SetFinal(final);
      for (;;) {
        const uint8_t* a = fast.FindNext();
        const uint8_t* b = slow.FindNext();
        ASSERT_EQ(a, b);
        ASSERT_EQ(fast.GetPosition(), slow.GetPosition());
        if (!a) break;
        ASSERT_EQ(fast.GetUnitSize(), slow.GetUnitSize());
      }
    }
  }
}

TEST(BaseParserSimple, SkipAndUnitSize) {
  std::vector<uint8_t> data(40, 0x55);
  data[10] = data[11] = 0;
  data[12] = 1;
  ToyParser p;
  p.SetData(data.data(), 40);
  EXPECT_EQ(p.GetUnitSize(), 40u);
  ASSERT_EQ(p.FindNext(), data.data() + 10);
  EXPECT_EQ(p.GetPosition(), 14u);
  EXPECT_EQ(p.GetUnitSize(), 30u);
  p.Skip(100);
  EXPECT_EQ(p.GetPosition(), 40u);
  EXPECT_EQ(p.FindNext(), nullptr);
  EXPECT_EQ(p.GetPosition(), 40u);
}

TEST(BaseParser, RemoveEmulationBytes) {
  struct Case {
    std::vector<uint8_t> src;
    std::vector<uint8_t> out;
    uint32_t fetched;
  };
  const Case cases[] = {
      {{0, 0, 3, 1}, {0, 0, 1}, 4},
      {{0x41, 0, 0, 1, 0x42, 0x43}, {0x41, 0, 0, 1}, 5},
      {{}, {}, 0},
      {{0, 0, 3, 0, 0, 3, 0x80}, {0, 0, 0, 0, 0x80}, 7},
      {{0, 0, 3, 0, 3, 0x80}, {0, 0, 0, 3, 0x80}, 6},
      {{0, 0, 3, 3}, {0, 0, 3}, 4},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> dst(c.src.size() + 1, 0xCC);
    uint32_t written = 99;
    const uint32_t fetched = BaseParser::RemoveEmulationBytes(
        c.src.data(), static_cast<uint32_t>(c.src.size()), dst.data(), &written);
    EXPECT_EQ(fetched, c.fetched);
    ASSERT_EQ(written, c.out.size());
    EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + written), c.out);
  }
}

TEST(BaseParser, FindStartCodePrefix) {
  const uint8_t data[] = {1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1};
  EXPECT_EQ(BaseParser::FindStartCodePrefix(data, data + sizeof data), data + 5);
  EXPECT_EQ(BaseParser::FindStartCodePrefix(data + 6, data + sizeof data), data + 8);
  EXPECT_EQ(BaseParser::FindStartCodePrefix(data + 8, data + 10), nullptr);
  EXPECT_EQ(BaseParser::FindStartCodePrefix(data, data + 2), nullptr);
}

// Both searches, and the sparse one's test of a range, against a byte-by-byte one, from every start and
// end: over data dense in 00 and 01, so that prefixes at both edges, a 01 as the last byte and runs of
// zeros before a 01 are all met, and over data with a zero only every few dozen bytes, as in coded video,
// with prefixes across the edges of the blocks the search takes at a time and in the last bytes of a range.
TEST(BaseParser, FindStartCodePrefixAgreesWithAPlainSearch) {
  const auto plain = [](const uint8_t* from, const uint8_t* end) -> const uint8_t* {
    for (const uint8_t* p = from; end - p >= 3; ++p) {
      if (p[0] == 0 && p[1] == 0 && p[2] == 1) return p;
    }
    return nullptr;
  };
  for (const uint32_t zeroEvery : {2u, 40u}) {
    std::vector<uint8_t> data(200);
    uint32_t seed = 12345;
    for (uint8_t& b : data) {
      seed = seed * 1103515245u + 12345u;
      const uint32_t r = (seed >> 16) % (4 * zeroEvery);
      b = r < 4 ? 0 : r < 6 ? 1 : static_cast<uint8_t>(2 + (seed >> 8) % 254);
    }
    if (zeroEvery > 2) {
      // Prefixes that straddle the edges of the blocks the search takes at a time.
      for (const size_t at : {30u, 62u, 95u, 126u, 160u, 197u}) {
        data[at] = 0;
        data[at + 1] = 0;
        data[at + 2] = 1;
      }
    }
    for (size_t from = 0; from < 40; ++from) {
      for (size_t end = from; end <= data.size(); ++end) {
        const uint8_t* f = data.data() + from;
        const uint8_t* e = data.data() + end;
        ASSERT_EQ(BaseParser::FindStartCodePrefix(f, e), plain(f, e))
            << zeroEvery << " " << from << " " << end;
        ASSERT_EQ(BaseParser::FindStartCodePrefixSparse(f, e), plain(f, e))
            << zeroEvery << " " << from << " " << end;
        // The candidate of the sparse search lies at or before the first prefix, within its stretch.
        const uint8_t* candidate = BaseParser::FindSparseCandidate(f, e);
        const uint8_t* first = plain(f, e);
        ASSERT_TRUE(first == nullptr ||
                    (candidate && candidate <= first && first - candidate <= BaseParser::kSparseStretch))
            << zeroEvery << " " << from << " " << end;
      }
    }
  }
}

}  // namespace
}  // namespace SPL
