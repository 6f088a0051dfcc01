// The typed stream of MPEG-1/2 video: publishes every header event to its listeners (the engine's
// streams, the navigation parser) as its state. Embedded in its processor; the engine's streams override
// the handlers they need.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event_consumer.h"
#include "stream_parsing/core/base_stream.h"
#include "stream_parsing/core/stream_state.h"
#include "stream_parsing/mpeg_video/ves_parser_consumer.h"

namespace SPL_VES {

// The kind of the event that was just published.
enum class E_VESStreamState : int32_t {
  kSequenceHeader = 0,
  kSequenceExtension = 1,
  kGop = 2,
  kPictureHeader = 3,
  kPictureCodingExtension = 4,
  kSequenceDisplayExtension = 5,
  kUserData = 6,
};

class VESStream : public SPL::BaseStream,
                  public SPL::BaseEventConsumer,
                  public SPL::StreamState<E_VESStreamState> {
 public:
  VESStream() = default;

  // Each default handler publishes its state and event, takes one byte and returns true.
  virtual bool OnSeqHdr(SPL::BaseEventParser<VESSeqHdr>* event, SPL::ConsumeInfo* info);
  virtual bool OnSeqExt(SPL::BaseEventParser<VESSeqExt>* event, SPL::ConsumeInfo* info);
  virtual bool OnGop(SPL::BaseEventParser<VESGop>* event, SPL::ConsumeInfo* info);
  virtual bool OnPictureHdr(SPL::BaseEventParser<VESPictureHdr>* event, SPL::ConsumeInfo* info);
  virtual bool OnPictureCodingExt(SPL::BaseEventParser<VESPictureCodingExt>* event, SPL::ConsumeInfo* info);
  virtual bool OnSeqDisplayExt(SPL::BaseEventParser<VESHdrSeqDisplayExt>* event, SPL::ConsumeInfo* info);
  virtual bool OnUserData(SPL::BaseEventParser<VESHdrUserData>* event, SPL::ConsumeInfo* info);

  // Sends the event to its handler; an event of another kind gives false.
  bool OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) override;
  bool OnData(int64_t, const uint8_t*, uint32_t, SPL::ConsumeInfo*, uint8_t) override { return true; }
  void Reset() override {}

 protected:
  bool Publish(E_VESStreamState state, SPL::BaseEvent* event, SPL::ConsumeInfo* info);
};

}  // namespace SPL_VES
