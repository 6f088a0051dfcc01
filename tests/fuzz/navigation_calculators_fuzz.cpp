// Hostile inputs and collections into the timestamp seek calculator, driven through the scan loop's
// rules: every search, lead or follower, by time or by position, ends, and nothing reads outside the
// collection. The bytes give the registry's settings, the request, the anchor and then the packets, each
// with a position step, a time (or none), whose stream it is, and whether the collection knows it already.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "demux_engine/registry/sr_root.h"
#include "demux_engine/registry/sr_stream_audio.h"
#include "navigation/calculators/nav_scaner_calculator_pes.h"
#include "navigation/calculators/scan_emulation.h"

namespace {

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  uint64_t Take(int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | (at_ < size_ ? data_[at_++] : 0);
    return v;
  }
  // Mostly small values, sometimes the extremes that wrap.
  int64_t Value(int n) {
    const uint64_t v = Take(n);
    switch (Take(1) & 7) {
      case 0:
        return SPL::TIME_NONE;
      case 1:
        return -static_cast<int64_t>(v);
      default:
        return static_cast<int64_t>(v);
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace DMX;
  Bytes in(data, size);
  SRRoot root(nullptr);
  const SPL::StreamKey key(0, 0xC0, 0, 0, 0);
  auto entry = std::make_unique<SRStreamPES>(&key, 0);
  SRStream* stream = entry.get();
  root.AddStream(std::move(entry));
  root.TimeSource = static_cast<uint32_t>(in.Take(1) % 3);
  root.Bitrate = static_cast<uint32_t>(in.Take(4));
  stream->GetProgram()->BaseTime = in.Value(4);

  NavSeekPosition request;
  request.kind = static_cast<uint32_t>(in.Take(1) % 3);
  request.time = in.Value(5);
  request.bytePosition = in.Value(4);
  const int64_t anchorPosition = in.Value(4);
  const SPL::RefTime anchorTime = in.Value(5);

  vqtest::calc::OwnedCollection collection;
  std::vector<vqtest::calc::Packet> input;
  int64_t position = 0;
  while (in.More() && input.size() < 400) {
    position += static_cast<int64_t>(in.Take(2)) * 4;
    const uint64_t flags = in.Take(1);
    const SPL::RefTime time = flags & 1 ? SPL::TIME_NONE : static_cast<SPL::RefTime>(in.Take(3)) * 1000;
    input.push_back({position, time, (flags & 2) == 0});
    if (flags & 4) {
      const uint32_t kind = flags & 8 ? kUnitScanMarker : kUnitPesPacket;
      collection.Add(position, kind, kind == kUnitPesPacket ? time : SPL::TIME_NONE, (flags & 16) != 0);
    }
  }
  const int64_t length = position + static_cast<int64_t>(in.Take(2));

  NavScanerCalculatorPES calc(stream, &collection);
  calc.Init(request);
  if (!vqtest::calc::ScanEmulation(collection, input, length).RunLead(calc).ended) std::abort();
  stream->ResetTimes();
  calc.Init(request);
  if (!vqtest::calc::ScanEmulation(collection, input, length)
           .RunFollower(calc, anchorPosition, anchorTime)
           .ended)
    std::abort();
  return 0;
}
