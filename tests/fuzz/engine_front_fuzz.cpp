// The whole engine under hostile input, played as the filter plays it: detection in either mode, then the
// input in windows of an odd size with the final parse, a seek to a position in the middle with an anchor,
// and navigation's own processor over the same bytes. The first bytes choose the mode and the sizes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/engine_driver.h"

namespace {

class NoListener final : public SPL::BaseNotify {
 public:
  void OnNotify(SPL::StreamStateHelper*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const bool streamParser = data[0] & 1;
  const uint32_t readSize = 189 + uint32_t(data[1]) * 61;
  const int64_t seekTo = int64_t(size) * data[2] / 256;
  vqtest::Bytes input(data + 3, data + size);

  vqtest::EngineDriver driver(streamParser);
  driver.Host().config.SubpictureSupport = data[0] & 2;
  vqtest::MemoryByteSource source(input);
  if (SPL::Failed(driver.Connect(source))) return 0;
  driver.Play(source, {.readSize = readSize});
  driver.Seek(source,
              {.startPosition = seekTo, .supervisorTimestamp = 0, .supervisorOutputTime = 10'000'000});

  NoListener listener;
  std::unique_ptr<SPL::ParserProcessorBase> nav =
      driver.Dispatcher().GetParser()->CreateNavProcessor(&listener);
  if (nav) nav->ProcessFinal(0, input.data(), static_cast<uint32_t>(input.size()), 0);
  return 0;
}
