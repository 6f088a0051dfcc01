// What every elementary-stream endpoint shares: the one output it makes at detection, the dispatcher it
// delivers through, the time of its next delivery, and the claiming of the rest of the input. An endpoint
// does not cut its stream into units: from the first unit it handles after a reset it hands every byte of the
// input to its output, in the spans in which the data parser presents them. Embedded in each endpoint.
#pragma once

#include <cstdint>
#include <memory>

#include "demux_engine/seams/engine_host.h"
#include "stream_parsing/core/base_event_consumer.h"
#include "stream_parsing/core/consume_info.h"
#include "stream_parsing/core/media_time.h"
#include "stream_parsing/core/result_codes.h"

namespace DMX {

class DataDispatcher;
class OutputStream;
class SRStream;

// Which deliveries carry the time flag. The first delivery after a reset always does, so that an output,
// which drops untimed data until its first timed sample, never drops a raw stream whole.
enum class SpanTiming : uint8_t {
  kFirstOnly,  // video: later spans go out without a time
  kEverySpan,  // audio and VC-1: every span is flagged timed, the later ones with TIME_NONE
};

// An endpoint's line of the output table: the name and the kind of its one pin.
struct EndpointPin {
  const char* name;
  OutputPinKind kind;
};

class EndpointOutput {
 public:
  // Makes the output of the stream keyed key, its media type built from format: the request goes to the
  // host through the dispatcher, the registry entry with it. kOk, or kOutOfMemory when the entry could not
  // be made (then nothing is added). An output the host does not make leaves the endpoint without one: it
  // still claims its stream and delivers nothing.
  SPL::Result Create(DataDispatcher* dispatcher, const EndpointPin& pin, const OutputFormat& format,
                     const SPL::StreamKey& key, std::unique_ptr<SRStream> entry);

  // After a reset the next delivery is the first, at time 0 unless the endpoint's clock says otherwise.
  void Reset() {
    pendingTime = 0;
    first_ = true;
  }

  // Tells the processor that this consumer takes consumed bytes of the span and is owed everything that
  // follows, so that every later span comes to its OnData whole, before any scanning.
  static void Claim(SPL::ConsumeInfo* info, SPL::BaseEventConsumer* self, uint32_t consumed) {
    info->consumed = consumed;
    info->remaining = SPL::ConsumeInfo::kToNextStartCode;
    info->target = self;
  }

  // Hands [data, data + size) at position to the output with pendingTime; pendingTime is none afterwards.
  // Nothing goes out for an empty span or without an output.
  void Deliver(int64_t position, const uint8_t* data, uint32_t size, SpanTiming timing);

  OutputStream* GetOutput() const { return output_; }

  // The time for the next delivery: 0 after a reset, TIME_NONE after every delivery.
  SPL::RefTime pendingTime = 0;

 private:
  OutputStream* output_ = nullptr;  // the host's; null before CreateOutput and when none was made
  DataDispatcher* dispatcher_ = nullptr;
  bool first_ = true;
};

}  // namespace DMX
