// The demultiplexer of an MPEG-2 program stream (ISO/IEC 13818-1, 2.5): routes every PES packet by its
// stream key to the stream registered for it, gives each key met for the first time a content detector,
// and tells its listeners what happens through its stream state. A processor embeds it by value; the
// streams and detectors it creates are its children. Base of the transport PID layer and of the engine's
// program-stream carrier.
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
#include "stream_parsing/ps/ps_pack_header.h"
#include "stream_parsing/ps/ps_pes_packet.h"
#include "stream_parsing/ps/ps_pes_stream.h"
#include "stream_parsing/ps/ps_system_header.h"

namespace SPL_PS {

enum class E_ProgramStreamState : uint32_t {
  kPesPacket = 0,      // a PES packet arrived, before it is routed; event: BaseEventParser<PSPesPacket>
  kPackHeader = 1,     // event: BaseEventParser<PSPackHeader>
  kSystemHeader = 2,   // event: BaseEventParser<PSHdrSysPack>
  kNewStream = 3,      // a stream was registered and is now the current stream; no event
  kCurrentChanged = 4  // the current stream changed, perhaps to none; no event
};

class PSProgramStream;
using PSDetector = SPL::CommonStreamDetector<PSProgramStream, PSPESStream>;

class PSProgramStream : public SPL::BaseRelation,
                        public SPL::BaseEventConsumer,
                        public SPL::StreamState<E_ProgramStreamState>,
                        public SPL::BaseDetect<PSDetector, PSPESStream> {
 public:
  PSProgramStream();
  ~PSProgramStream() override;

  void RemoveChild(SPL::BaseRelation* child) override;
  virtual void ReleaseBuffers();
  // The end of the input: every registered stream parses what it still holds.
  void Drain() { streams_.DrainAll(); }
  // Hands a fresh library stream for every registered stream with a descriptor to target's AddStream.
  virtual void CopyStreamsTo(PSProgramStream* target);
  virtual uint32_t GetPID() const { return 0; }

  virtual bool OnPackHeader(SPL::BaseEventParser<PSPackHeader>* event, SPL::ConsumeInfo* info);
  virtual bool OnPesPacket(SPL::BaseEventParser<PSPesPacket>* event, SPL::ConsumeInfo* info);
  virtual bool OnSystemHeader(SPL::BaseEventParser<PSHdrSysPack>* event, SPL::ConsumeInfo* info);
  // Completes a key built from a PES header.
  virtual void MakeKey(SPL::StreamKey& key);
  // The detector for a key met for the first time, made a child; null when none can be made.
  virtual PSDetector* OnNewStream(const SPL::StreamKey& key);
  // Builds the library's detector through the registering allocation; the engine builds its own.
  virtual PSDetector* CreateDetector(const SPL::StreamKey& key, SPL::E_ESType hint);

  bool OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) override;
  // The rest of the packet in progress, for the stream owed it; inline, since a transport PID hands on
  // every packet's payload through here.
  [[gnu::always_inline]] bool OnData(int64_t position, const uint8_t* data, uint32_t size,
                                     SPL::ConsumeInfo* info, uint8_t flag) override {
    PSPESStream* owed = streams_.GetOwed();
    if (!owed) return PassOverRest(data, size, info);
    const bool taken = owed->OnData(position, data, size, info, flag);
    streams_.RouteOwed(owed, this, info);
    return taken;
  }
  void Reset() override;

  PSPESStream* FindStream(const SPL::StreamKey& key) override;
  // Registers a stream of this layer (a carrier or a typed stream on it) and makes it current.
  void AddStream(SPL::BaseStream* stream) override;

  PSPESStream* GetCurrentStream() const { return streams_.GetCurrent(); }
  const KeyedStreams<PSPESStream>::Map& GetStreams() const { return streams_.GetMap(); }

 protected:
  // Enters a new detector (null allowed) in the detection map; the detector as a PES stream.
  PSPESStream* EnterDetector(PSDetector* detector);
  // A packet that goes to no stream: its declared length is passed over, so that its payload is not
  // scanned for start codes.
  bool PassOver(SPL::BaseEventParser<PSPesPacket>* event, SPL::ConsumeInfo* info, bool byPid);
  // The rest of a packet that goes to no stream.
  bool PassOverRest(const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info);

  KeyedStreams<PSPESStream> streams_;
  bool passByPid_ = false;  // how the packet being passed over is delimited
};

}  // namespace SPL_PS
