// The bit reader against hand-made fields and against escaped payloads (the encoder's side of the
// emulation-prevention rule), and the writer's byte and bit operations.
#include "stream_parsing/core/bitstream_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace SPL {
namespace {

TEST(BitstreamReader, ReadsBigEndianFieldsAcrossWords) {
  const uint8_t src[] = {0xA5, 0x0F, 0xFF, 0x00, 0x12, 0x34, 0x56, 0x78};
  BitstreamReader bits(src, sizeof src);
  EXPECT_EQ(bits.Peek(0), 0u);
  EXPECT_EQ(bits.Read(0), 0u);
  EXPECT_EQ(bits.Read(4), 0xAu);
  EXPECT_EQ(bits.Read(8), 0x50u);
  EXPECT_EQ(bits.Read(20), 0xFFF00u);
  EXPECT_EQ(bits.Read(32), 0x12345678u);
  EXPECT_FALSE(bits.Overrun());
  EXPECT_EQ(bits.ReadBit(), 0u);  // past the end: zero bits and overrun
  EXPECT_TRUE(bits.Overrun());
}

TEST(BitstreamReader, ByteCounts) {
  const uint8_t src[16] = {};
  BitstreamReader bits(src, sizeof src);
  EXPECT_EQ(bits.GetConsumedBytes(), 0u);
  EXPECT_EQ(bits.GetLoadedBytes(), 8u);
  bits.Read(1);
  EXPECT_EQ(bits.GetConsumedBytes(), 1u);
  bits.Read(7);
  EXPECT_EQ(bits.GetConsumedBytes(), 1u);
  bits.Read(1);
  EXPECT_EQ(bits.GetConsumedBytes(), 2u);
  bits.Init(src, sizeof src);
  bits.Read(32);
  EXPECT_EQ(bits.GetConsumedBytes(), 4u);
  EXPECT_EQ(bits.GetLoadedBytes(), 12u);
}

TEST(BitstreamReader, ShortSourcesAreNeverReadPast) {
  // Under ASan a heap block of exactly n bytes turns any read past it into a failure.
  for (uint32_t n = 0; n < 12; ++n) {
    std::unique_ptr<uint8_t[]> src(new uint8_t[n ? n : 1]);
    for (uint32_t i = 0; i < n; ++i) src[i] = 0xFF;
    BitstreamReader bits(src.get(), n, true);
    uint32_t ones = 0;
    for (uint32_t i = 0; i < 8 * n; ++i) ones += bits.ReadBit();
    EXPECT_EQ(ones, 8 * n);
    EXPECT_FALSE(bits.Overrun());
    EXPECT_EQ(bits.Read(32), 0u);
    EXPECT_TRUE(bits.Overrun());
  }
}

struct ExpGolombCase {
  std::vector<uint8_t> bits;  // the code, one entry per bit
  uint32_t ue;
  int32_t se;
};

TEST(BitstreamReader, ExpGolombCodes) {
  const ExpGolombCase cases[] = {
      {{1}, 0, 0},
      {{0, 1, 0}, 1, 1},
      {{0, 1, 1}, 2, -1},
      {{0, 0, 1, 0, 0}, 3, 2},
      {{0, 0, 0, 1, 1, 1, 1}, 14, -7},
  };
  for (const auto& c : cases) {
    uint8_t src[8] = {};
    BitstreamWriter w(src, sizeof src);
    for (uint8_t b : c.bits) w.WriteBits(b, 1);
    BitstreamReader ue(src, sizeof src);
    EXPECT_EQ(ue.ReadUE(), c.ue);
    BitstreamReader se(src, sizeof src);
    EXPECT_EQ(se.ReadSE(), c.se);
    EXPECT_FALSE(se.Overrun());
  }
}

TEST(BitstreamReader, ExpGolombLimits) {
  // 31 zeros, a one, 31 ones: the largest ue(v), 2^32 - 2.
  uint8_t longest[8] = {};
  BitstreamWriter w(longest, sizeof longest);
  w.WriteBits(0, 31);
  w.WriteBits(1, 1);
  w.WriteBits(0x7FFFFFFF, 31);
  BitstreamReader bits(longest, sizeof longest);
  EXPECT_EQ(bits.ReadUE(), 0xFFFFFFFEu);
  EXPECT_FALSE(bits.Overrun());

  // 32 zeros is no code: the reader stops there instead of shifting by 32.
  const uint8_t zeros[12] = {0, 0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  BitstreamReader bad(zeros, sizeof zeros);
  EXPECT_EQ(bad.ReadUE(), 0u);
  EXPECT_TRUE(bad.Overrun());

  // All zeros to the end of the data: ends at the end, not after 2^32 bits.
  const uint8_t few[2] = {};
  BitstreamReader end(few, sizeof few);
  EXPECT_EQ(end.ReadUE(), 0u);
  EXPECT_TRUE(end.Overrun());
}

// The encoder's side of ISO/IEC 14496-10, 7.4.1: after two zero bytes, a byte 00..03 is escaped by 03.
std::vector<uint8_t> Escape(const std::vector<uint8_t>& rbsp) {
  std::vector<uint8_t> out;
  int zeros = 0;
  for (uint8_t b : rbsp) {
    if (zeros >= 2 && b <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

std::vector<uint8_t> ReadAllBytes(const std::vector<uint8_t>& src, uint32_t count) {
  BitstreamReader bits(src.data(), static_cast<uint32_t>(src.size()), true);
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(bits.Read(8)));
  EXPECT_FALSE(bits.Overrun());
  return out;
}

TEST(BitstreamReader, EmulationPreventionAtEveryAlignment) {
  const std::vector<std::vector<uint8_t>> patterns = {
      {0x00, 0x00, 0x00, 0x00},  // escapes as 00 00 03 00 00 03 00 00 style runs
      {0x00, 0x00, 0x03, 0x00, 0x03}, {0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03},
      {0x00, 0x00, 0x01, 0xFF},       {0x00, 0x00, 0x02, 0x00, 0x00, 0x00},
  };
  for (const auto& pattern : patterns) {
    for (size_t lead = 0; lead < 10; ++lead) {
      std::vector<uint8_t> rbsp(lead, 0x5A);
      rbsp.insert(rbsp.end(), pattern.begin(), pattern.end());
      rbsp.insert(rbsp.end(), {0x81, 0x42});
      const auto escaped = Escape(rbsp);
      EXPECT_EQ(ReadAllBytes(escaped, static_cast<uint32_t>(rbsp.size())), rbsp) << "lead " << lead;
    }
  }
}

TEST(BitstreamReader, EmulationPreventionOnRandomPayloads) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> rbsp(1 + rng() % 64);
    for (auto& b : rbsp) b = rng() % 3 ? 0 : static_cast<uint8_t>(rng() % 5);
    rbsp.push_back(0x80);  // rbsp_trailing_bits: a NAL unit never ends in a zero byte
    const auto escaped = Escape(rbsp);
    ASSERT_EQ(ReadAllBytes(escaped, static_cast<uint32_t>(rbsp.size())), rbsp) << "round " << round;
  }
}

TEST(BitstreamReader, EmulationBytesKeptWithoutRemoval) {
  const uint8_t src[] = {0x25, 0x88, 0x80, 0x00, 0x00, 0x03, 0x01, 0xFF, 0xAA};
  BitstreamReader with(src, sizeof src, true);
  const uint8_t dropped[] = {0x25, 0x88, 0x80, 0x00, 0x00, 0x01, 0xFF, 0xAA};
  for (uint8_t b : dropped) EXPECT_EQ(with.Read(8), b);
  EXPECT_FALSE(with.Overrun());
  EXPECT_EQ(with.GetConsumedBytes(), sizeof src);  // the dropped byte counts as read

  BitstreamReader without(src, sizeof src);
  for (uint8_t b : src) EXPECT_EQ(without.Read(8), b);
}

TEST(BitstreamWriter, BytesBitsAndPatching) {
  uint8_t out[8] = {};
  BitstreamWriter w(out, sizeof out);
  w.WriteBits(0b101, 3);
  w.WriteBits(0b11111, 5);
  EXPECT_EQ(out[0], 0xBF);
  EXPECT_EQ(w.GetPosition(), 1u);
  w.WriteU16(0x1234);
  EXPECT_EQ(out[1], 0x12);
  EXPECT_EQ(out[2], 0x34);
  const uint32_t lengthAt = w.GetPosition();
  w.SkipBytes(1);
  const uint8_t body[] = {9, 8};
  w.WriteBytes(body, 2);
  const uint32_t end = w.GetPosition();
  w.Seek(lengthAt);
  w.WriteByte(static_cast<uint8_t>(end - lengthAt - 1));
  EXPECT_EQ(out[3], 2);
  EXPECT_EQ(out[4], 9);
  EXPECT_EQ(out[5], 8);
  // Bit writes keep the other bits of the byte.
  out[6] = 0xFF;
  w.Seek(6);
  w.WriteBits(0, 2);
  EXPECT_EQ(out[6], 0x3F);
  EXPECT_FALSE(w.Overflowed());
}

// Writes that would reach past the buffer are dropped whole and remembered; the position still moves, so a
// caller can tell how much room it lacked.
TEST(BitstreamWriter, NothingIsWrittenPastTheBuffer) {
  struct Case {
    const char* what;
    void (*write)(BitstreamWriter&);
    uint32_t position;
  };
  const Case cases[] = {
      {"bytes",
       [](BitstreamWriter& w) {
         for (int i = 0; i < 6; ++i) w.WriteByte(0xAA);
       },
       6},
      {"u16 across the end",
       [](BitstreamWriter& w) {
         w.Seek(3);
         w.WriteU16(0xAAAA);
       },
       5},
      {"bits", [](BitstreamWriter& w) { w.WriteBits(~uint64_t{0}, 40); }, 5},
      {"byte run",
       [](BitstreamWriter& w) {
         const uint8_t run[5] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
         w.WriteBytes(run, sizeof run);
       },
       5},
      {"skip past the end", [](BitstreamWriter& w) { w.SkipBytes(5); }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t out[8] = {0, 0, 0, 0, 0x55, 0x55, 0x55, 0x55};
    BitstreamWriter w(out, 4);
    c.write(w);
    EXPECT_TRUE(w.Overflowed());
    EXPECT_EQ(w.GetPosition(), c.position);
    for (int i = 4; i < 8; ++i) EXPECT_EQ(out[i], 0x55) << i;
  }
  // Exactly filling the buffer is no overflow.
  uint8_t out[4] = {};
  BitstreamWriter w(out, sizeof out);
  w.WriteU16(0x0102);
  w.WriteBits(0x0304, 16);
  EXPECT_FALSE(w.Overflowed());
  EXPECT_EQ(out[3], 0x04);
}

}  // namespace
}  // namespace SPL
