// The whole portable half under hostile input, driven as the filter drives it: detection through the native
// engine driver, the navigation manager's connect-time analysis, play to the end, then a seek through the
// seeking state, or reverse play from a seek until its passes reach the start. The first five bytes choose
// the mode (demultiplexer or stream parser), PES outputs, reverse play, the seeking state's time format,
// three settings (subpictures, the simple analysis, navigation by timestamps), the read size and the seek
// target; the rest is the file.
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
  uint32_t target = 0;  // of 65535: how far into the duration the seek goes
};

constexpr size_t kControlBytes = 5;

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
  c.target = uint32_t(data[3]) << 8 | data[4];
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
  const int64_t target = static_cast<int64_t>(static_cast<double>(duration) * (c.target / 65535.0));
  if (c.reverse) {
    driver.ChangeRate(-1.0);
    CheckPassesEnded(driver);
  }
  driver.SeekTo(target);
  CheckPassesEnded(driver);
  return 0;
}
