// The whole portable half under hostile input, driven as the filter drives it: detection through the native
// engine driver, the navigation manager's connect-time analysis, play to the end, then seeks through the
// seeking state to two targets and back to the start, each played to the end, or in reverse play, each played
// back until its passes reach the start. The first seven bytes choose the mode (demultiplexer or stream
// parser), PES outputs, reverse play, the seeking state's time format, three settings (subpictures, the
// simple analysis, navigation by timestamps), the read size and the two seek targets; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "navigation/seek/nav_seek_format.h"
#include "navigation/support/nav_driver.h"
#include "support/engine_driver.h"

namespace {

struct Controls {
  bool streamParser = false;
  bool pesOutputs = false;
  bool reverse = false;
  DMX::NavTimeFormat format = DMX::NavTimeFormat::kMediaTime;
  bool subpictures = false;
  bool simpleAnalysis = false;
  bool byTimestamps = false;
  uint32_t readSize = 0;
  uint32_t targets[2] = {};  // of 65535: how far into the duration each seek goes
};

constexpr size_t kControlBytes = 7;

Controls ReadControls(const uint8_t* data) {
  using F = DMX::NavTimeFormat;
  static constexpr F kFormats[4] = {F::kMediaTime, F::kFrame, F::kByte, F::kMediaTime};
  Controls c;
  c.streamParser = data[0] & 1;
  c.pesOutputs = data[0] & 2;
  c.reverse = data[0] & 4;
  c.format = kFormats[(data[0] >> 3) & 3];
  c.subpictures = data[0] & 0x20;
  c.simpleAnalysis = data[0] & 0x40;
  c.byTimestamps = data[0] & 0x80;
  c.readSize = 1 + (uint32_t(data[1]) << 8 | data[2]);
  c.targets[0] = uint32_t(data[3]) << 8 | data[4];
  c.targets[1] = uint32_t(data[5]) << 8 | data[6];
  return c;
}

// Reverse play that does not end is a hang, whatever the driver made of it.
void CheckPassesEnded(const vqtest::NavDriver& driver) {
  if (driver.Stuck()) {
    std::fprintf(stderr, "reverse play does not end\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kControlBytes) return 0;
  const Controls c = ReadControls(data);
  vqtest::MemoryByteSource source(vqtest::Bytes(data + kControlBytes, data + size));
  vqtest::PlayOptions options;
  options.readSize = c.readSize;
  options.pesOutputs = c.pesOutputs;

  vqtest::NavDriver driver(c.streamParser);
  DMX::EConfig& settings = driver.Config();
  settings.SubpictureSupport = c.subpictures;
  settings.InitMode = c.simpleAnalysis ? DMX::IM_SIMPLE : DMX::IM_NORMAL;
  settings.AlwaysPTSNavigation = c.byTimestamps;
  if (SPL::Failed(driver.Connect(source, options))) return 0;
  driver.Start();
  CheckPassesEnded(driver);

  DMX::NavSeeking& seeking = driver.Seeking();
  seeking.ChangeTimeFormat(c.format);
  int64_t duration = 0;
  if (seeking.GetDuration(&duration) != SPL::rc::kOk || duration <= 0) return 0;
  if (c.reverse) {
    driver.ChangeRate(-1.0);
    CheckPassesEnded(driver);
  }
  // Two positions inside the duration, then the start, which a player seeks to when it rewinds.
  for (const uint32_t share : {c.targets[0], c.targets[1], 0u}) {
    driver.ClearPasses();
    driver.SeekTo(static_cast<int64_t>(static_cast<double>(duration) * (share / 65535.0)));
    CheckPassesEnded(driver);
  }
  return 0;
}
