// The engine's front: detection at connection, parsing of input spans while streaming, reset and close, and
// in the other direction the one funnel (Deliver) through which every payload of every engine stream reaches
// its output: clipped to the byte range of the last seek, its time mapped by the time supervision, ended at
// the segment's stop time and divided by the playback rate. Embedded in the filter (or the native driver),
// which it reaches through the EngineHost seam.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "demux_engine/dispatch/data_parser.h"
#include "demux_engine/output/output_stream.h"
#include "demux_engine/seams/byte_source.h"
#include "demux_engine/seams/engine_host.h"
#include "demux_engine/timing/time_supervisor.h"
#include "stream_parsing/core/media_time.h"
#include "stream_parsing/core/result_codes.h"

namespace DMX {

class SRStream;

class DataDispatcher {
 public:
  explicit DataDispatcher(EngineHost* host);
  virtual ~DataDispatcher();
  DataDispatcher(const DataDispatcher&) = delete;
  DataDispatcher& operator=(const DataDispatcher&) = delete;

  // Probes the input, builds the top-level processor, pre-scans a container and creates every output; kOk,
  // kOutOfMemory, the first read's failure, or kUnsupportedStream. Once per connection, on the graph thread.
  SPL::Result Detect(ByteSource* source, uint32_t scanLimit);
  // Time supervision back to none for every stream, then the parser's reset.
  void Reset();
  // Deletes the time state and the processor.
  void Close();
  // Parses [data, data + *len) at bytePos; *len becomes the bytes that may be released.
  void Parse(int64_t bytePos, const uint8_t* data, int32_t* len);
  // The end of the input: parses the span to its last byte and sends all that the pipeline holds.
  void ParseFinal(int64_t bytePos, const uint8_t* data, int32_t len);

  // The one funnel from the engine streams to the outputs. time is the unit's presentation time or
  // TIME_NONE; mediaClock the carrier's running clock (TIME_NONE when it has none). The playback rate is
  // the one the host gave when the parse began.
  void Deliver(OutputStream* output, int64_t bytePos, const uint8_t* data, int32_t len, bool hasTime,
               SPL::RefTime time, SPL::RefTime mediaClock);
  // Deliver for bytes that carry no time (hasTime false): the continuation of a packet, once per transport
  // packet, which need not pass the time arguments nor look at them. Inline for that reason.
  void DeliverUntimed(OutputStream* output, int64_t bytePos, const uint8_t* data, int32_t len) {
    if (!output || !ClipToSegment(*output, rate_, bytePos, data, len)) return;
    output->DeliverData(bytePos, data, static_cast<uint32_t>(len), SPL::TIME_NONE, false, divisor_);
  }
  // Takes the host's playback rate, and the divisor of the times it gives, for the deliveries that follow;
  // Detect, Parse and ParseFinal do when they begin. A transport stream delivers a payload per packet,
  // which should not each ask the host.
  void TakeRate();
  // Creates an output through the host; only while detecting (null otherwise, the entry freed). A video
  // output gets the codec headers of its entry for its cutter.
  OutputStream* AddOutput(const OutputRequest& request, std::unique_ptr<SRStream> entry);
  // Reset, then hands the time supervision each registry stream's anchor pair together with its output, so
  // that the first segment after connection gets its anchor too; before a new segment.
  void CommitStreamTimes();
  // The output that AddOutput made for a registry entry; null for an entry it did not make.
  OutputStream* FindOutput(const SRStream* entry) const;

  bool IsDetecting() const { return detecting_; }
  EngineHost* GetHost() const { return host_; }
  DataParser* GetParser() { return &parser_; }
  TimeSupervisorCommon* GetTimeSupervisor() { return &timeSupervisor_; }

 private:
  // What the last seek wants of an output's payload: false when none of it; else data and len are cut to
  // the part that goes out. The position handed on stays the payload's own.
  static bool ClipToSegment(const OutputStream& output, float rate, int64_t bytePos, const uint8_t*& data,
                            int32_t& len) {
    if (len <= 0 || output.IsEndOfStreamSent()) return false;
    const SegmentBounds& bounds = output.GetSegmentBounds();

    // Start clip: nothing before the byte position where the last seek wants the stream again; dataPos
    // follows the first byte kept.
    int64_t dataPos = bytePos;
    if (bounds.startPosition != SPL::TIME_NONE) {
      const int64_t start = bounds.startPosition;
      if (bytePos + len < start) return false;
      if (bytePos < start && bytePos + len > start) {
        const int32_t cut = static_cast<int32_t>(start - bytePos);
        data += cut;
        len -= cut;
        dataPos = start;
      }
    }

    // Reverse play: a pass ends at the stop position. The cut is measured from the first byte kept, so that
    // a payload clipped at both ends never reaches past its own bytes.
    if (rate < 0.0f && bounds.stopPosition != SPL::TIME_NONE) {
      const int64_t stop = bounds.stopPosition;
      if (dataPos >= stop) return false;
      if (dataPos + len > stop) len = static_cast<int32_t>(stop - dataPos);
    }
    return true;
  }

  EngineHost* host_;
  DataParser parser_;
  bool detecting_ = false;
  float rate_ = 1.0f;
  double divisor_ = 1.0;
  TimeSupervisorCommon timeSupervisor_;
  // Each entry with the output made for it, in creation order; pointers only, the host owns both.
  std::vector<std::pair<const SRStream*, OutputStream*>> outputs_;
};

}  // namespace DMX
