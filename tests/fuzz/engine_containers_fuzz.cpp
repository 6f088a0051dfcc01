// Fuzzes the engine's container road: detection over the input (probes, pre-scan, the stream detectors that
// create outputs with their carriers and codec adapters, SL outputs of a transport stream), then streaming
// in windows of a size the input chooses, with the outputs connected plain or as MPEG-2 PES, a reset midway,
// and the final parse; navigation's copy of the detected streams is made too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "demux_engine/dispatch/data_dispatcher.h"
#include "demux_engine/output/output_stream.h"
#include "demux_engine/output/pin_deliverer_video.h"
#include "demux_engine/output/video_cutters.h"
#include "demux_engine/registry/sr_root.h"
#include "demux_engine/seams/seek_callbacks.h"
#include "stream_parsing/core/stream_state.h"
#include "support/engine_driver.h"

namespace {

using namespace DMX;

// Takes every range and sends nothing on; holds no range back for long. A range must lie in the input:
// one in a copy the engine keeps would reach no input buffer in the filter.
class NullSink final : public OutputSink {
 public:
  bool IsConnected() const override { return true; }
  SPL::Result SendRange(int64_t, const uint8_t* data, uint32_t len, SPL::RefTime, bool) override {
    if (data < begin || data > end || len > static_cast<size_t>(end - data)) __builtin_trap();
    // Touch the bytes, so that a range outside the input is caught.
    for (uint32_t i = 0; i < len; i += 97) checksum += data[i];
    if (len) checksum += data[len - 1];
    return SPL::rc::kOk;
  }
  void SendNewSegment(SPL::RefTime, SPL::RefTime, double) override {}
  void SendEndOfStream() override {}
  RetainedRange* Retain(int64_t, const uint8_t* data, uint32_t len) override {
    if (data < begin || data > end || len > static_cast<size_t>(end - data)) __builtin_trap();
    return nullptr;
  }
  const uint8_t* RetainedData(const RetainedRange*, uint32_t* len) const override {
    *len = 0;
    return nullptr;
  }
  void SendRetained(RetainedRange*) override {}
  void DropRetained(RetainedRange*) override {}
  RetainedLag LagOf(const RetainedRange*) const override { return {}; }

  uint32_t checksum = 0;
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
};

class NoCallbacks final : public SeekCallbacks {
 public:
  bool HasPositionCallbacks() const override { return false; }
  SPL::Result LookupEntry(int64_t, SeekEntryRecord*) override { return SPL::rc::kFail; }
  int64_t GetDuration() override { return INT64_MAX; }
};

class Host final : public EngineHost {
 public:
  bool IsStreamParser() const override { return false; }
  SRRoot* GetSRRoot() override { return &root_; }
  const EConfig* GetConfig() const override { return &config; }
  void SetStreamType(_eStreamType) override {}
  float GetPlaybackRate() const override { return 1.0f; }
  OutputStream* AddOutput(const OutputRequest& request, std::unique_ptr<SRStream> entry) override {
    if (!entry) return nullptr;
    std::unique_ptr<OutputStream> stream =
        Make(request.pinKind, request.key, request.substreamHeaderLength, entry.get());
    root_.AddStream(std::move(entry));
    outputs.push_back(std::move(stream));
    return outputs.back().get();
  }

  EConfig config;
  std::vector<std::unique_ptr<OutputStream>> outputs;
  NullSink sink;

 private:
  std::unique_ptr<OutputStream> Make(OutputPinKind kind, const SPL::StreamKey& key, uint32_t substream,
                                     SRStream* entry) {
    switch (kind) {
      case OutputPinKind::kSimple:
        return std::make_unique<OutputStreamSimple>(&sink, key, substream, entry);
      case OutputPinKind::kAudioMPEG:
        return std::make_unique<OutputStreamAudio>(&sink, key, substream, entry, AudioKind::kMpegAudio);
      case OutputPinKind::kAudioAAC:
        return std::make_unique<OutputStreamAudio>(&sink, key, substream, entry, AudioKind::kAAC);
      case OutputPinKind::kAudioAC3:
        return std::make_unique<OutputStreamAudio>(&sink, key, substream, entry, AudioKind::kAC3);
      case OutputPinKind::kVideoMPEG:
        return std::make_unique<OutputStreamVideo<PinDelivererVideoMPEG>>(&sink, key, substream, entry);
      case OutputPinKind::kVideoH264:
        return std::make_unique<OutputStreamVideo<PinDelivererVideoH264>>(&sink, key, substream, entry);
      case OutputPinKind::kVideoMPEG4:
        return std::make_unique<OutputStreamVideo<PinDelivererVideoMPEG4>>(&sink, key, substream, entry);
      case OutputPinKind::kVideoVC1:
        return std::make_unique<OutputStreamVideo<PinDelivererVideoVC1>>(&sink, key, substream, entry);
    }
    return nullptr;
  }

  NoCallbacks callbacks_;
  SRRoot root_{&callbacks_};
};

class NoListener final : public SPL::BaseNotify {
 public:
  void OnNotify(SPL::StreamStateHelper*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the window size and the outputs' form; the rest is the input.
  const uint32_t window = 189u + data[0] * 257u;
  const bool pes = data[1] & 1;
  const bool subpictures = data[1] & 2;
  data += 2;
  size -= 2;
  // An exact-size copy, so that a read one byte past the input is caught.
  vqtest::MemoryByteSource source(vqtest::Bytes(data, data + size));
  const uint8_t* input = source.Data().data();

  Host host;
  host.sink.begin = input;
  host.sink.end = input + size;
  host.config.SubpictureSupport = subpictures;
  DataDispatcher dispatcher(&host);
  if (SPL::Failed(dispatcher.Detect(&source, 1u << 20))) return 0;
  NoListener listener;
  std::unique_ptr<SPL::ParserProcessorBase> nav = dispatcher.GetParser()->CreateNavProcessor(&listener);
  for (auto& output : host.outputs) output->Activate(pes);

  for (int pass = 0; pass < 2; ++pass) {
    dispatcher.Reset();
    // The first pass stops halfway, as a seek would, without the final parse.
    const int64_t end = pass == 0 ? static_cast<int64_t>(size / 2) : static_cast<int64_t>(size);
    int64_t consumed = 0;
    int64_t read = 0;
    while (read < end) {
      read = std::min<int64_t>(end, read + window);
      if (read - consumed <= 188) continue;
      int32_t len = static_cast<int32_t>(read - consumed);
      dispatcher.Parse(consumed, input + consumed, &len);
      consumed += std::max<int32_t>(0, len);
    }
    if (pass == 1) dispatcher.ParseFinal(consumed, input + consumed, static_cast<int32_t>(read - consumed));
  }
  for (auto& output : host.outputs) output->DeliverEndOfStream();
  dispatcher.Close();
  return 0;
}
