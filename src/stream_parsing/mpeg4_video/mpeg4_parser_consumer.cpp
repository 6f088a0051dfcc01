#include "stream_parsing/mpeg4_video/mpeg4_parser_consumer.h"

#include "stream_parsing/mpeg4_video/mpeg4_start_codes.h"

namespace SPL_MPEG4 {
namespace {

SPL::BaseEvent* Fill(SPL::BaseEvent& event, int64_t position, const uint8_t* data, uint32_t size) {
  event.Set(position, data, size, 0);
  return &event;
}

}  // namespace

// A layer is parsed whether or not a visual object came before it: raw streams often start at the layer.
// It goes into a scratch record first, so that a broken layer leaves the kept one in force.
SPL::BaseEvent* MPEG4ParserConsumer::ConsumeLayer(int64_t position, const uint8_t* data, uint32_t size) {
  const MPEG4HdrVisObjStart* visualObject = visualObject_.IsValid() ? &visualObject_ : nullptr;
  if (!scratchLayer_.Parse(data, size, visualObject)) return nullptr;
  layer_ = scratchLayer_;
  return Fill(layerEvent_, position, data, size);
}

// The start codes of the seven headers are disjoint, so the byte after 00 00 01 picks the one to try.
SPL::BaseEvent* MPEG4ParserConsumer::Consume(int64_t position, const uint8_t* data, uint32_t size) {
  if (size < 4) return nullptr;
  const uint8_t code = data[3];
  switch (code) {
    case start_code::kUserData:
      return userData_.Parse(data, size) ? Fill(userDataEvent_, position, data, size) : nullptr;
    case start_code::kGroupOfVop:
      return gov_.Parse(data, size) ? Fill(govEvent_, position, data, size) : nullptr;
    case start_code::kVideoObjectPlane:
      return layer_.IsValid() && plane_.Parse(data, size, layer_) ? Fill(planeEvent_, position, data, size)
                                                                  : nullptr;
    case start_code::kVisualObject:
      return visualObject_.Parse(data, size) ? Fill(visualObjectEvent_, position, data, size) : nullptr;
    case start_code::kVisualObjectSequence:
      return sequence_.Parse(data, size) ? Fill(sequenceEvent_, position, data, size) : nullptr;
    default:
      break;
  }
  if (code <= start_code::kVideoObjectLast)
    return videoObject_.Parse(data, size) ? Fill(videoObjectEvent_, position, data, size) : nullptr;
  if (code <= start_code::kVideoObjectLayerLast) return ConsumeLayer(position, data, size);
  return nullptr;
}

}  // namespace SPL_MPEG4
