// The typed stream of MPEG-4 Part 2 video: publishes every header event of its processor as its state, for
// the engine's stream (which builds on it) and the navigation parser. Embedded in its processor.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event_consumer.h"
#include "stream_parsing/core/base_stream.h"
#include "stream_parsing/core/stream_state.h"
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_layer.h"
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_plane.h"
#include "stream_parsing/mpeg4_video/mpeg4_small_headers.h"

namespace SPL_MPEG4 {

enum class E_MPEG4StreamState : int32_t {
  kUserData = 0,
  kGroupOfVop = 1,
  kVideoObject = 2,
  kVideoObjectLayer = 3,
  kVideoObjectPlane = 4,
  kVisualObject = 5,
  kVisualObjectSequence = 6,
};

class MPEG4Stream : public SPL::BaseStream,
                    public SPL::BaseEventConsumer,
                    public SPL::StreamState<E_MPEG4StreamState> {
 public:
  virtual bool OnUD(SPL::BaseEventParser<MPEG4HdrUD>* event, SPL::ConsumeInfo* info);
  virtual bool OnGOV(SPL::BaseEventParser<MPEG4HdrGOV>* event, SPL::ConsumeInfo* info);
  virtual bool OnVidObj(SPL::BaseEventParser<MPEG4HdrVidObj>* event, SPL::ConsumeInfo* info);
  virtual bool OnVidObjLayer(SPL::BaseEventParser<MPEG4HdrVidObjLayer>* event, SPL::ConsumeInfo* info);
  virtual bool OnVidObjPlane(SPL::BaseEventParser<MPEG4HdrVidObjPlane>* event, SPL::ConsumeInfo* info);
  virtual bool OnVisObjStart(SPL::BaseEventParser<MPEG4HdrVisObjStart>* event, SPL::ConsumeInfo* info);
  virtual bool OnVisObjSeqStart(SPL::BaseEventParser<MPEG4HdrVisObjSeqStart>* event, SPL::ConsumeInfo* info);

  bool OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) override;
  bool OnData(int64_t, const uint8_t*, uint32_t, SPL::ConsumeInfo*, uint8_t) override { return true; }
  void Reset() override {}

 protected:
  // What every default handler does: publish the event as the state, take one byte of the unit.
  bool Publish(E_MPEG4StreamState state, const SPL::BaseEvent* event, SPL::ConsumeInfo* info);
};

}  // namespace SPL_MPEG4
