/*
 * Makes an endpoint's one output and passes spans to it through the dispatcher. Create has to come
 * first, since Deliver drops everything while no output is held.
 */
#include "demux_engine/endpoints/endpoint_output.h"

#include <utility>

#include "demux_engine/dispatch/data_dispatcher.h"
#include "demux_engine/registry/sr_stream.h"

namespace DMX {

SPL::Result EndpointOutput::Create(DataDispatcher* dispatcher, const EndpointPin& pin,
                                   const OutputFormat& format, const SPL::StreamKey& key,
                                   std::unique_ptr<SRStream> entry) {
  dispatcher_ = dispatcher;
  if (!entry) return SPL::rc::kOutOfMemory;
  OutputRequest request;
  request.format = format;
  request.pinKind = pin.kind;
  request.name = pin.name;
  request.key = key;
  request.substreamHeaderLength = 0;
  request.offerPESType = false;
  // Without a dispatcher the entry is simply destroyed on return, and the result is still kOk.
  output_ = dispatcher ? dispatcher->AddOutput(request, std::move(entry)) : nullptr;
  return SPL::rc::kOk;
}

void EndpointOutput::Deliver(int64_t position, const uint8_t* data, uint32_t size, SpanTiming timing) {
  // Returning before any state changes keeps the start time for real data: after a reset, spans of
  // 0 and 500 bytes put time 0 on the second.
  if (!output_ || size == 0) return;
  const bool hasTime = first_ || timing == SpanTiming::kEverySpan;
  dispatcher_->Deliver(output_, position, data, static_cast<int32_t>(size), hasTime, pendingTime,
                       SPL::TIME_NONE);
  pendingTime = SPL::TIME_NONE;
  first_ = false;
}

}  // namespace DMX
