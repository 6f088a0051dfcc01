// The first and last clock references of a file (the SCR of pack headers, the PCR of transport packets) by
// byte position, which every program of the registry receives after the pre-scan; and the detection hints
// that a transport PID's PMT entry gives its stream.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "demux_engine/registry/sr_program.h"
#include "demux_engine/registry/sr_root.h"
#include "demux_engine/transport/ts_transport_stream.h"
#include "support/engine_driver.h"
#include "support/media.h"

namespace {

using namespace vqtest;

struct Clock {
  int64_t position;
  SPL::RefTime time;
};

// system_clock_reference_base of an MPEG-2 pack header (ISO/IEC 13818-1, 2.5.3.4).
uint64_t ScrBase(const uint8_t* p) {
  return (uint64_t{p[4] & 0x38u} << 27) | (uint64_t{p[4] & 0x03u} << 28) | (uint64_t{p[5]} << 20) |
         (uint64_t{p[6] & 0xF8u} << 12) | (uint64_t{p[6] & 0x03u} << 13) | (uint64_t{p[7]} << 5) |
         (p[8] >> 3);
}

// program_clock_reference_base of a transport packet's adaptation field, when it has one (2.4.3.5).
std::optional<uint64_t> PcrBase(const uint8_t* p) {
  if (!(p[3] & 0x20) || p[4] < 7 || !(p[5] & 0x10)) return std::nullopt;
  return (uint64_t{p[6]} << 25) | (uint64_t{p[7]} << 17) | (uint64_t{p[8]} << 9) | (uint64_t{p[9]} << 1) |
         (p[10] >> 7);
}

void ExpectProgramsHold(EngineDriver& driver, const Clock& first,
                        const std::vector<Clock>& candidatesForLast) {
  const auto programs = driver.Host().GetSRRoot()->GetPrograms();
  ASSERT_FALSE(programs.empty());
  for (const DMX::SRProgram* program : programs) {
    EXPECT_EQ(program->FirstClock.position, first.position);
    EXPECT_EQ(program->FirstClock.time, first.time);
    bool found = false;
    for (const Clock& c : candidatesForLast)
      found |= c.position == program->LastClock.position && c.time == program->LastClock.time;
    EXPECT_TRUE(found) << program->LastClock.position;
  }
}

TEST(ClockPairsTest, AProgramStreamGivesItsFirstAndLastPack) {
  const Bytes file = ReadFile(Media("ps_vob.mpg"));
  // The DVD muxer writes packs of 2048 bytes.
  std::vector<Clock> packs;
  for (size_t at = 0; at + 14 <= file.size(); at += 2048) {
    ASSERT_EQ(file[at + 3], 0xBA);
    packs.push_back({static_cast<int64_t>(at), SPL::PtsToTime(static_cast<int64_t>(ScrBase(&file[at])))});
  }
  MemoryByteSource source(file);
  EngineDriver driver;
  ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
  // The whole file lies within the scan limit: the last pack is the file's.
  ExpectProgramsHold(driver, packs.front(), {packs.back()});
}

TEST(ClockPairsTest, ATransportStreamGivesItsFirstAndLastPCR) {
  for (const char* name : {"ts_mpeg2_mp2.ts", "ts_h264_ac3.m2ts"}) {
    SCOPED_TRACE(name);
    const Bytes file = ReadFile(Media(name));
    const size_t size = std::string(name).ends_with(".m2ts") ? 192 : 188;
    const size_t lead = size - 188;
    std::vector<Clock> pcrs;
    for (size_t at = 0; at + size <= file.size(); at += size) {
      if (const auto pcr = PcrBase(&file[at + lead]))
        pcrs.push_back({static_cast<int64_t>(at + lead), SPL::PtsToTime(static_cast<int64_t>(*pcr))});
    }
    ASSERT_GE(pcrs.size(), 2u);
    MemoryByteSource source(file);
    EngineDriver driver;
    ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
    // The pre-scan ends once the streams are known, wherever that is: the last clock is some later PCR.
    ExpectProgramsHold(driver, pcrs.front(), pcrs);
  }
}

TEST(ClockPairsTest, PairsKeepTheLowestAndHighestPositionWhateverTheOrder) {
  SPL::PairTimePosition first;
  SPL::PairTimePosition last;
  DMX::KeepClockPair(first, last, 1000, 7);
  DMX::KeepClockPair(first, last, 500, 3);
  DMX::KeepClockPair(first, last, 2000, 1);
  DMX::KeepClockPair(first, last, 700, 9);
  EXPECT_EQ(first.position, 500);
  EXPECT_EQ(first.time, 3);
  EXPECT_EQ(last.position, 2000);
  EXPECT_EQ(last.time, 1);
}

TEST(PidHintTest, ThePMTStreamTypeAndOverrideChooseTheHint) {
  using SPL::E_ESType;
  struct Case {
    uint8_t streamType;
    uint32_t override;
    uint8_t streamId;
    E_ESType hint;
  };
  for (const Case& c : {Case{0x02, 0, 0xE0, E_ESType::kMpegVideo}, Case{0x03, 0, 0xC0, E_ESType::kMpegAudio},
                        Case{0x06, 0, 0xBD, E_ESType::kPrivateData}, Case{0x0F, 0, 0xC0, E_ESType::kAacAdts},
                        Case{0x10, 0, 0xE0, E_ESType::kMpeg4Video}, Case{0x11, 0, 0xC0, E_ESType::kAacLatm},
                        Case{0x1B, 0, 0xE0, E_ESType::kH264}, Case{0x81, 0, 0xBD, E_ESType::kAC3},
                        Case{0x06, 0, 0xFD, E_ESType::kPrivateData}, Case{0xEA, 0, 0xFD, E_ESType::kNone},
                        Case{0xEA, 17, 0xFD, E_ESType::kVC1}, Case{0x06, 3, 0xBD, E_ESType::kAC3},
                        Case{0x80, 0, 0xBD, E_ESType::kAC3}}) {
    SCOPED_TRACE(int{c.streamType});
    DMX::DTSStreamPID pid(nullptr, 0x100, 1, c.streamType, c.override);
    EXPECT_EQ(pid.HintFor(SPL::StreamKey(1, c.streamId, 0, 0x100, 1)), c.hint);
  }
}

}  // namespace
