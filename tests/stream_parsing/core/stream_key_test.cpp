// Order, equality, text form and classification of stream keys.
#include "stream_parsing/core/stream_key.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace SPL {
namespace {

// The final argument 1 sets byPid; the stream and substream ids stay 0, so only program and PID
// can differ between two such keys.
StreamKey ByPid(uint32_t program, uint32_t pid) { return StreamKey(program, 0, 0, pid, 1); }
StreamKey ById(uint32_t program, uint8_t id, uint8_t sub = 0) { return StreamKey(program, id, sub, 0, 0); }

TEST(StreamKey, PidKeysCompareByPidAlone) {
  EXPECT_TRUE(ByPid(1, 256) == ByPid(2, 256));
  EXPECT_FALSE(ByPid(1, 256) < ByPid(2, 256));
  EXPECT_FALSE(ByPid(2, 256) < ByPid(1, 256));
  // PID 17 sorts before 256 although program 9 is above program 1, so the program plays no part.
  EXPECT_TRUE(ByPid(9, 17) < ByPid(1, 256));
}

TEST(StreamKey, IdKeysCompareProgramThenIdThenSubId) {
  // The program outranks the id: 2 against 1 decides before 0xE0 against 0xE1 is looked at.
  EXPECT_FALSE(ById(2, 0xE0) < ById(1, 0xE1));
  EXPECT_TRUE(ById(1, 0xE1) < ById(2, 0xE0));
  EXPECT_TRUE(ById(0, 0xBD, 0x80) < ById(0, 0xBD, 0x81));
  EXPECT_TRUE(ById(0, 0xBD, 0x81) < ById(0, 0xC0));
  EXPECT_FALSE(ById(0, 0xC0) < ById(0, 0xC0));
  EXPECT_TRUE(ById(0, 0xE0) == StreamKey(0, 0xE0, 0, 77, 0));  // PID is not compared without byPid
  EXPECT_FALSE(ById(0, 0xBD, 0x80) == ById(0, 0xBD, 0x81));

  std::map<StreamKey, int> m{{ById(0, 0xE0), 1}, {ById(0, 0xBD, 0x80), 2}, {ById(0, 0xC0), 3}};
  // 0xBD sorts below 0xC0 and 0xE0, so the second pair listed comes first.
  EXPECT_EQ(m.begin()->second, 2);
}

TEST(StreamKey, Format) {
  char text[StreamKey::kFormatSize];
  StreamKey::Format(ByPid(1, 256), text);
  EXPECT_EQ(std::string(text), "Prog 1, PID 256");
  StreamKey::Format(ById(0, 0xE0), text);
  EXPECT_EQ(std::string(text), "Prog 0, SID 224");
  StreamKey::Format(ById(0, 0xBD, 0x80), text);
  EXPECT_EQ(std::string(text), "Prog 0, SID 189, SubSID 128");
  StreamKey::Format(ById(0xFFFFFFFF, 0xFF, 0xFF), text);  // the longest text fits
  EXPECT_EQ(std::string(text), "Prog -1, SID 255, SubSID 255");
  // The program is printed as a signed number, here -2147483648 with its 11 characters. The text
  // then has 37 characters and, with the terminating null, fills the buffer exactly.
  StreamKey::Format(ById(0x80000000, 0xFF, 0xFF), text);
  EXPECT_EQ(std::string(text).size(), StreamKey::kFormatSize - 1);
}

TEST(StreamKey, Classification) {
  EXPECT_FALSE(StreamKey::IsAudio(ById(0, 0xBD, 0x20)));
  EXPECT_TRUE(StreamKey::IsSubpicture(ById(0, 0xBD, 0x20)));
  EXPECT_TRUE(StreamKey::IsAudio(ById(0, 0xBD, 0x88)));
  EXPECT_TRUE(StreamKey::IsAC3(ById(0, 0xBD, 0x88)));
  EXPECT_TRUE(StreamKey::IsAudio(ById(0, 0xBD, 0xA0)));
  EXPECT_TRUE(StreamKey::IsLPCM(ById(0, 0xBD, 0xBF)));
  // A substream id counts only under 0xBD; the same 0x88 under 0xC0 is not AC-3.
  EXPECT_FALSE(StreamKey::IsAC3(ById(0, 0xC0, 0x88)));
  EXPECT_TRUE(StreamKey::IsAudio(ById(0, 0xDF)));
  EXPECT_FALSE(StreamKey::IsAudio(ById(0, 0xE0)));
  EXPECT_TRUE(StreamKey::IsVideo(ById(0, 0xEF)));
  EXPECT_FALSE(StreamKey::IsVideo(ById(0, 0xF0)));
  EXPECT_TRUE(StreamKey::IsPadding(uint8_t{0xBE}));
  EXPECT_TRUE(StreamKey::IsPrivateStream2(ById(0, 0xBF)));
  // The predicates never look at byPid.
  EXPECT_TRUE(StreamKey::IsVideo(StreamKey(0, 0xE0, 0, 0x100, 1)));
}

TEST(StreamKey, BitWidth) {
  // The result is the number of bits needed to tell n values apart, at least 1: 8 values need 3
  // bits and 9 need 4. That is why 0x80000000 below gives 31, not 32.
  const uint32_t expected[] = {1, 1, 1, 2, 2, 3, 3, 3, 3, 4};
  for (uint32_t n = 0; n < 10; ++n) EXPECT_EQ(BitWidth(n), expected[n]) << n;
  EXPECT_EQ(BitWidth(0x80000000u), 31u);
  EXPECT_EQ(BitWidth(0xFFFFFFFFu), 32u);
}

}  // namespace
}  // namespace SPL
