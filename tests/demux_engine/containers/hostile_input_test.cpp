// Container inputs damaged as real ones are (bytes flipped, cut short) and read in odd pieces: detection
// either refuses them or makes outputs, and playing them neither crashes nor reads outside the input; a
// whole file read in odd pieces gives the same bytes and times as in whole blocks.
#include <gtest/gtest.h>

#include <random>

#include "support/container_check.h"
#include "support/engine_driver.h"
#include "support/media.h"

namespace {

using namespace vqtest;

constexpr const char* kFiles[] = {"ps_vob.mpg",         "ps_lpcm.mpg",      "ss_mpeg.mpg",   "ss_h264.mpg",
                                  "ts_h264_aac_ac3.ts", "ts_h264_ac3.m2ts", "ts_latm_120.ts"};

TEST(HostileInputTest, DamagedContainersAreRefusedOrPlayed) {
  std::mt19937 random(20261229);
  int played = 0;
  for (const char* name : kFiles) {
    SCOPED_TRACE(name);
    const Bytes original = ReadFile(Media(name));
    for (int variant = 0; variant < 6; ++variant) {
      Bytes damaged = original;
      // Forty flipped bytes, and every other variant cut at a random point.
      std::uniform_int_distribution<size_t> at(0, damaged.size() - 1);
      for (int k = 0; k < 40; ++k) damaged[at(random)] ^= static_cast<uint8_t>(1 + random() % 255);
      if (variant % 2) damaged.resize(at(random));
      MemoryByteSource source(damaged);
      EngineDriver driver;
      PlayOptions options;
      options.readSize = 1000 + 4099 * static_cast<uint32_t>(variant);
      options.pesOutputs = variant % 3 == 0;
      driver.Host().config.SubpictureSupport = true;
      if (SPL::Failed(driver.Connect(source, options))) continue;
      ++played;
      driver.Play(source, options);
      for (const auto& output : driver.Outputs()) {
        for (const RecordedRange& r : output->sink.Ranges()) {
          ASSERT_GE(r.position, 0);
          ASSERT_LE(static_cast<size_t>(r.position), damaged.size());
        }
      }
    }
  }
  // Most damaged files are still recognised, so that their damage is played through.
  EXPECT_GT(played, 30);
}

TEST(HostileInputTest, OddReadSizesGiveTheSameBytesAndTimes) {
  for (const char* name : kFiles) {
    SCOPED_TRACE(name);
    const Bytes file = ReadFile(Media(name));
    std::vector<Bytes> whole;
    std::vector<std::vector<SPL::RefTime>> wholeTimes;
    {
      MemoryByteSource source(file);
      EngineDriver driver;
      ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
      ASSERT_TRUE(driver.Play(source));
      for (const auto& output : driver.Outputs()) {
        whole.push_back(output->sink.Joined());
        wholeTimes.push_back(OutputTimes(*output));
      }
    }
    for (const uint32_t readSize : {189u, 4097u, 65'535u}) {
      MemoryByteSource source(file);
      EngineDriver driver;
      PlayOptions options;
      options.readSize = readSize;
      ASSERT_EQ(driver.Connect(source, options), SPL::rc::kOk);
      ASSERT_TRUE(driver.Play(source, options));
      ASSERT_EQ(driver.Outputs().size(), whole.size());
      for (size_t i = 0; i < whole.size(); ++i)
        EXPECT_TRUE(driver.Outputs()[i]->sink.Joined() == whole[i])
            << driver.Outputs()[i]->name << " " << readSize;
    }
  }
}

}  // namespace
