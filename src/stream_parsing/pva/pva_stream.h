// The demultiplexer of a PVA stream: routes every packet by its stream id to the stream registered for
// it, gives each new id a content detector, and tells its listeners what happens through its stream state.
// A processor embeds it by value; its streams and detectors are its children. Base of the engine's PVA
// carrier.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_event_consumer.h"
#include "stream_parsing/core/base_relation.h"
#include "stream_parsing/core/stream_key.h"
#include "stream_parsing/core/stream_state.h"
#include "stream_parsing/detection/base_detect.h"
#include "stream_parsing/detection/common_stream_detector.h"
#include "stream_parsing/detection/es_type.h"
#include "stream_parsing/ps/keyed_streams.h"
#include "stream_parsing/pva/pva_estream.h"
#include "stream_parsing/pva/pva_header.h"

namespace SPL_PVA {

enum class E_PVAStreamState : uint32_t {
  kPacket = 0,         // a packet arrived, before it is routed; event: BaseEventParser<PVAHdr>
  kNewStream = 1,      // a stream was registered and is now current; no event
  kCurrentChanged = 2  // the current stream changed, perhaps to none; no event
};

class PVAStream;
using PVADetector = SPL::CommonStreamDetector<PVAStream, PVAEStream>;

class PVAStream : public SPL::BaseRelation,
                  public SPL::BaseEventConsumer,
                  public SPL::StreamState<E_PVAStreamState>,
                  public SPL::BaseDetect<PVADetector, PVAEStream> {
 public:
  PVAStream();
  ~PVAStream() override;

  void RemoveChild(SPL::BaseRelation* child) override;
  virtual void ReleaseBuffers();
  // The end of the input: every registered stream parses what it still holds.
  void Drain() { streams_.DrainAll(); }
  // Hands a fresh library stream for every registered MPEG video and audio stream to target's AddStream.
  virtual void CopyStreamsTo(PVAStream* target);
  virtual bool OnPacket(SPL::BaseEventParser<PVAHdr>* event, SPL::ConsumeInfo* info);
  virtual PVADetector* OnNewStream(const SPL::StreamKey& key);
  // Builds the library's detector through the registering allocation; the engine builds its own.
  virtual PVADetector* CreateDetector(const SPL::StreamKey& key, SPL::E_ESType hint);

  bool OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) override;
  bool OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
              uint8_t flag) override;
  void Reset() override;

  PVAEStream* FindStream(const SPL::StreamKey& key) override;
  // Registers a stream of this layer (a carrier or a typed stream on it) and makes it current.
  void AddStream(SPL::BaseStream* stream) override;

  PVAEStream* GetCurrentStream() const { return streams_.GetCurrent(); }
  const SPL_PS::KeyedStreams<PVAEStream>::Map& GetStreams() const { return streams_.GetMap(); }

 protected:
  // Enters a new detector (null allowed) in the detection map; the detector as a stream.
  PVAEStream* EnterDetector(PVADetector* detector);

  SPL_PS::KeyedStreams<PVAEStream> streams_;
};

}  // namespace SPL_PVA
