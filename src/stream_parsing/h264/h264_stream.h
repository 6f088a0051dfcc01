// The typed H.264 stream: receives the events of the H.264 header stage, makes each the stream's state and
// tells the listeners. The engine's and navigation's H.264 streams derive from it and override the
// handlers; an in-place processor or a typed stream template embeds it by value.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_event_consumer.h"
#include "stream_parsing/core/base_stream.h"
#include "stream_parsing/core/stream_state.h"
#include "stream_parsing/h264/h264_nal_unit.h"
#include "stream_parsing/h264/h264_pict_par_set.h"
#include "stream_parsing/h264/h264_sei.h"
#include "stream_parsing/h264/h264_seq_par_set.h"
#include "stream_parsing/h264/h264_slice.h"

namespace SPL_H264 {

enum class E_H264StreamState : uint8_t {
  kSeqParSet = 0,
  kPictParSet = 1,
  kSEI = 2,
  kSlice = 3,
  kAccessUD = 4,
  kFiller = 5,
};

class H264Stream : public SPL::BaseStream,
                   public SPL::BaseEventConsumer,
                   public SPL::StreamState<E_H264StreamState> {
 public:
  H264Stream() = default;
  H264Stream(const SPL::StreamKey& key, SPL::BaseStreamDetector* descriptor) : BaseStream(key, descriptor) {}

  bool OnEvent(SPL::BaseEvent* event, SPL::ConsumeInfo* info) override;
  bool OnData(int64_t, const uint8_t*, uint32_t, SPL::ConsumeInfo*, uint8_t) override { return true; }
  void Reset() override {}

  virtual bool OnSeqParSet(SPL::BaseEventParser<H264HdrSeqParSet>* event, SPL::ConsumeInfo* info);
  virtual bool OnPictParSet(SPL::BaseEventParser<H264HdrPictParSet>* event, SPL::ConsumeInfo* info);
  virtual bool OnSEI(SPL::BaseEventParser<H264HdrSEI>* event, SPL::ConsumeInfo* info);
  virtual bool OnSlice(SPL::BaseEventParser<H264HdrSlice>* event, SPL::ConsumeInfo* info);
  virtual bool OnAccessUD(SPL::BaseEventParser<H264HdrAccessUD>* event, SPL::ConsumeInfo* info);
  virtual bool OnFiller(SPL::BaseEventParser<H264HdrFiller>* event, SPL::ConsumeInfo* info);

 private:
  // What every default handler does: the event becomes the state, the listeners hear of it, and the
  // start code is taken.
  template <class Header>
  bool Announce(E_H264StreamState state, SPL::BaseEventParser<Header>* event, SPL::ConsumeInfo* info) {
    SetState(state, event);
    info->consumed = event->header ? event->header->startCodeLength : 0;
    return true;
  }
};

}  // namespace SPL_H264
