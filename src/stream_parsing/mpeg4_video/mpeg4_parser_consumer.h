// The header stage of MPEG-4 Part 2 video: tells each unit's header by its start code and parses it. It keeps
// the last visual object and the last good video object layer for its lifetime, so that layers get their
// verid and planes their layer; a pipeline reset leaves both in place. Owned by its processor.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_parser_consumer.h"
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_layer.h"
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_plane.h"
#include "stream_parsing/mpeg4_video/mpeg4_small_headers.h"

namespace SPL_MPEG4 {

class MPEG4ParserConsumer : public SPL::BaseParserConsumer {
 public:
  SPL::BaseEvent* Consume(int64_t position, const uint8_t* data, uint32_t size) override;
  void Reset() override {}

  const MPEG4HdrVidObjLayer& GetLayer() const { return layer_; }
  const MPEG4HdrVisObjStart& GetVisualObject() const { return visualObject_; }

 private:
  SPL::BaseEvent* ConsumeLayer(int64_t position, const uint8_t* data, uint32_t size);

  MPEG4HdrUD userData_;
  MPEG4HdrGOV gov_;
  MPEG4HdrVidObj videoObject_;
  MPEG4HdrVidObjLayer layer_;
  MPEG4HdrVidObjPlane plane_;
  MPEG4HdrVisObjStart visualObject_;
  MPEG4HdrVisObjSeqStart sequence_;
  MPEG4HdrVidObjLayer scratchLayer_;

  SPL::BaseEventParser<MPEG4HdrUD> userDataEvent_{&userData_};
  SPL::BaseEventParser<MPEG4HdrGOV> govEvent_{&gov_};
  SPL::BaseEventParser<MPEG4HdrVidObj> videoObjectEvent_{&videoObject_};
  SPL::BaseEventParser<MPEG4HdrVidObjLayer> layerEvent_{&layer_};
  SPL::BaseEventParser<MPEG4HdrVidObjPlane> planeEvent_{&plane_};
  SPL::BaseEventParser<MPEG4HdrVisObjStart> visualObjectEvent_{&visualObject_};
  SPL::BaseEventParser<MPEG4HdrVisObjSeqStart> sequenceEvent_{&sequence_};
};

}  // namespace SPL_MPEG4
