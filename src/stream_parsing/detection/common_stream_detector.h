// The library's detector stream: stands in for a new stream key of a system stream, parses its PES packets
// like the carrier it derives from, feeds their payload to detection, and at the end of detection builds
// and registers the typed stream of what it recognised. Created by the system stream through the
// registering allocation, as its child; released by FinishDetection.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_stream_template.h"
#include "stream_parsing/detection/detect_streams.h"
#include "stream_parsing/detection/typed_streams.h"

namespace SPL {

template <class SysStream, class ESStream>
class CommonStreamDetector : public ESStream, public DetectStreams {
  using PacketEvent = typename detail::PacketHandler<decltype(&ESStream::OnPacket)>::EventArg;

 public:
  CommonStreamDetector(const StreamKey& key, SysStream* owner, E_ESType hint)
      : ESStream(key, nullptr), DetectStreams(key, hint), owner_(owner) {}

  // The carrier's packet handler and its notifications first, then the packet's payload to detection.
  bool OnPacket(PacketEvent event, ConsumeInfo* info) override {
    if (!ESStream::OnPacket(event, info)) return false;
    Feed(true);
    return true;
  }
  bool OnData(int64_t position, const uint8_t* data, uint32_t size, ConsumeInfo* info,
              uint8_t flag) override {
    if (!ESStream::OnData(position, data, size, info, flag)) return false;
    Feed(false);
    return true;
  }

  bool Detect(bool force) override { return DetectStreams::Detect(force); }

  // A last pass over what is buffered, then the typed stream (or, under private_stream_1, one per
  // recognised AC-3 or LPCM substream) handed to the owner. True when something was recognised; false
  // when nothing was, or when the single typed stream cannot be allocated.
  virtual bool CreateStream();

  SysStream* GetOwner() const { return owner_; }

 private:
  void Feed(bool packetStart) {
    const BaseEvent& payload = detail::PayloadOf(static_cast<ESStream&>(*this));
    AddData(payload.GetData(), payload.GetSize(), packetStart);
  }

  SysStream* owner_;
};

template <class SysStream, class ESStream>
bool CommonStreamDetector<SysStream, ESStream>::CreateStream() {
  DetectStreams::Detect(true);
  const StreamKey& key = *this->GetKey();
  BaseStream* built = nullptr;
  switch (GetDetectedType()) {
    case E_ESType::kNone:
      return false;
    case E_ESType::kPrivateStream1:
      for (const auto& [id, sub] : GetSubstreams()) {
        const uint32_t kind = sub->GetDetectedKind();
        if (kind != DetectStreamsSub::kAC3 && kind != DetectStreamsSub::kLPCM) continue;
        const FormatSlot slot = kind == DetectStreamsSub::kAC3 ? FormatSlot::kAC3 : FormatSlot::kLPCM;
        if (BaseStream* s = CreateTypedStream<ESStream>(slot, sub->GetKey(), sub->GetDescriptor())) {
          owner_->AddStream(s);
        }
      }
      return true;
    case E_ESType::kPrivateStream2:
      built = new ESStream(key, nullptr);
      break;
    default: {
      const FormatSlot slot = SlotForType(GetDetectedType());
      if (slot == FormatSlot::kCount) return true;  // LATM, padding, SMPTE 302M, private data: nothing
      const BaseStreamDetector* descriptor = GetFormatDescriptor(slot);
      if (!descriptor) return true;
      built = CreateTypedStream<ESStream>(slot, key, descriptor);
      break;
    }
  }
  if (!built) return false;
  owner_->AddStream(built);
  return true;
}

}  // namespace SPL
