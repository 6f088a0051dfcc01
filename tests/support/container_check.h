// What every container test checks of an output that the engine made: its bytes against the elementary
// stream that FFmpeg copied out of the same file, and its times against ffprobe's PTS of the stream's PES
// packets.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_driver.h"
#include "support/media.h"

namespace vqtest {

// One output a file must give: its name, the codec its media type is built from, and the stream of the
// ffprobe tables (index, and the file of its -c copy).
struct ExpectedOutput {
  std::string name;
  std::string codec;
  int streamIndex = 0;
  std::string elementaryStream;
  // Bytes that FFmpeg's copy keeps at the start of each packet and the output does not: the three LPCM
  // header bytes that FFmpeg hands its decoder, which belong to the DVD substream header.
  uint32_t strippedPerPacket = 0;
};

// The PTS of the stream's packets, in order, as times (100 ns).
std::vector<SPL::RefTime> ProbeTimes(const std::string& packetsCsv, int streamIndex);

// The times of the output's timed samples, in order.
std::vector<SPL::RefTime> OutputTimes(const DriverOutput& output);

// Every timed sample after the first keeps its PTS's distance from the second one to within a 90 kHz tick
// (the first may be a realigned audio sample stamped 0), and there are as many as the stream has PTS.
void ExpectTimesFollowPts(const DriverOutput& output, const std::vector<SPL::RefTime>& pts);

// The bytes of the outputs of a whole play equal the elementary streams; the names and codecs are those
// expected, and there is no other output.
void ExpectOutputs(EngineDriver& driver, const std::vector<ExpectedOutput>& expected,
                   const std::string& packets);

}  // namespace vqtest
