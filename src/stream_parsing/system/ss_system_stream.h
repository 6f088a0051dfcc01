// The demultiplexer of an MPEG-1 system stream (ISO/IEC 11172-1): routes every packet by its stream key to
// the stream registered for it and gives each new MPEG video or audio key a content detector; other
// stream_ids are passed over. A processor embeds it by value; its streams and detectors are its children.
// Base of the engine's system-stream carrier.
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
#include "stream_parsing/ps/ps_system_header.h"
#include "stream_parsing/system/ss_es_stream.h"
#include "stream_parsing/system/ss_pack_header.h"
#include "stream_parsing/system/ss_packet_header.h"

namespace SPL_SS {

// The values of the program stream's states.
enum class E_SystemStreamState : uint32_t {
  kPacket = 0,         // a packet arrived, before it is routed; event: BaseEventParser<SSHdrPacket>
  kPackHeader = 1,     // event: BaseEventParser<SSHdrPack>
  kSystemHeader = 2,   // event: BaseEventParser<PSHdrSysPack>
  kNewStream = 3,      // a stream was registered and is now current; no event
  kCurrentChanged = 4  // the current stream changed, perhaps to none; no event
};

class SSSystemStream;
using SSDetector = SPL::CommonStreamDetector<SSSystemStream, SSESStream>;

class SSSystemStream : public SPL::BaseRelation,
                       public SPL::BaseEventConsumer,
                       public SPL::StreamState<E_SystemStreamState>,
                       public SPL::BaseDetect<SSDetector, SSESStream> {
 public:
  SSSystemStream();
  ~SSSystemStream() override;

  void RemoveChild(SPL::BaseRelation* child) override;
  virtual void ReleaseBuffers();
  // The end of the input: every registered stream parses what it still holds.
  void Drain() { streams_.DrainAll(); }
  virtual bool OnPackHeader(SPL::BaseEventParser<SSHdrPack>* event, SPL::ConsumeInfo* info);
  virtual bool OnPacket(SPL::BaseEventParser<SSHdrPacket>* event, SPL::ConsumeInfo* info);
  virtual bool OnSystemHeader(SPL::BaseEventParser<SPL_PS::PSHdrSysPack>* event, SPL::ConsumeInfo* info);
  virtual void MakeKey(SPL::StreamKey& key);
  // A detector for MPEG video and audio keys; null for every other stream_id.
  virtual SSDetector* OnNewStream(const SPL::StreamKey& key);
  // Builds the library's detector through the registering allocation; the engine builds its own.
  virtual SSDetector* CreateDetector(const SPL::StreamKey& key, SPL::E_ESType hint);

  bool OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) override;
  bool OnData(int64_t position, const uint8_t* data, uint32_t size, SPL::ConsumeInfo* info,
              uint8_t flag) override;
  void Reset() override;

  SSESStream* FindStream(const SPL::StreamKey& key) override;
  // Registers a stream of this layer (a carrier or a typed stream on it) and makes it current.
  void AddStream(SPL::BaseStream* stream) override;

  SSESStream* GetCurrentStream() const { return streams_.GetCurrent(); }
  const SPL_PS::KeyedStreams<SSESStream>::Map& GetStreams() const { return streams_.GetMap(); }

 protected:
  // Enters a new detector (null allowed) in the detection map; the detector as a stream.
  SSESStream* EnterDetector(SSDetector* detector);

  SPL_PS::KeyedStreams<SSESStream> streams_;
};

}  // namespace SPL_SS
