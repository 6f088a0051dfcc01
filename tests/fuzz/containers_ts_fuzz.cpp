// Transport streams and the MPEG-4 systems descriptors under hostile input: the probe, the packet layer with
// its tables and PID streams fed in odd chunk sizes with the final pass, and the descriptor parsers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_iod.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_od.h"
#include "stream_parsing/mpeg4_systems/mpeg4_hdr_sync_layer.h"
#include "stream_parsing/ts/ts_section_14496.h"
#include "stream_parsing/ts/ts_stream_descriptor.h"
#include "stream_parsing/ts/ts_table_pat.h"
#include "stream_parsing/ts/ts_table_pmt.h"
#include "stream_parsing/ts/ts_transport_stream.h"
#include "stream_parsing/ts/ts_transport_stream_parser.h"

namespace {

using Processor = SPL::ParserProcessor<SPL_TS::TSTransportStreamParser,
                                       SPL_TS::TSTransportStreamParserConsumer, SPL_TS::TSTransportStream>;

// Plays the caller's side of the processor: bytes it leaves unprocessed stay at the front of the
// window and are presented again with the next chunk, and a carried skip is taken off incoming
// bytes before they reach the window.
void Demultiplex(const uint8_t* data, size_t size, uint8_t packetSize, uint32_t chunk) {
  Processor processor;
  // Parser and consumer each hold a packet size, so both get the same value before the first
  // Process.
  processor.GetParser().SetPacketSize(packetSize);
  processor.GetConsumer().SetPacketSize(packetSize);
  std::vector<uint8_t> window;
  size_t at = 0;
  uint64_t skip = 0;
  int64_t position = 0;
  while (at < size) {
    size_t n = std::min<size_t>(chunk, size - at);
    const uint8_t* p = data + at;
    at += n;
    // A skip longer than the chunk swallows it whole and the rest carries over: skip 1000 with a
    // 400-byte chunk leaves 600 and n = 0.
    const size_t s = static_cast<size_t>(std::min<uint64_t>(skip, n));
    skip -= s;
    p += s;
    n -= s;
    // Here at is already past the chunk and n counts only the kept bytes, so at - n is the input
    // offset of the first kept byte.
    if (window.empty()) position = static_cast<int64_t>(at - n);
    window.insert(window.end(), p, p + n);
    // Going round again here also keeps the remaining skip, which is reloaded only after a Process
    // call.
    if (window.empty()) continue;
    processor.Process(position, window.data(), static_cast<uint32_t>(window.size()), 0, 0);
    // Clamped so that the erase stays inside the window.
    const uint32_t done = std::min<uint32_t>(processor.GetProcessed(), static_cast<uint32_t>(window.size()));
    window.erase(window.begin(), window.begin() + done);
    position += done;
    skip = processor.GetCarrySkip();
    // Stays within 1 to 4093, so the loop always advances; from 1 the sizes run 8, 57, 400, 2801,
    // 3236.
    chunk = chunk * 7 % 4093 + 1;
  }
  processor.ProcessFinal(position, window.data(), static_cast<uint32_t>(window.size()), 0);
  processor.GetStream().IsDetectionComplete(false);
  processor.GetStream().IsDetectionComplete(true);
  processor.GetStream().FinishDetection();
  // Reset comes last, so it meets whatever state the input has built up.
  processor.Reset();
}

void Descriptors(const uint8_t* data, size_t size) {
  const int32_t n = static_cast<int32_t>(size);
  uint32_t consumed = 0;
  SPL_MPEG4::MPEG4DescriptorIOD iod;
  iod.Parse(data, n, &consumed);
  SPL_MPEG4::MPEG4DescriptorOD od;
  od.Walk(data, n);
  // Eight bytes make the configuration and at least nine remain to be parsed under it.
  if (size > 16) {
    SPL_MPEG4::MPEG4DescriptorSLConfig sl;
    sl.useAccessUnitStartFlag = data[0] & 1;
    sl.useAccessUnitEndFlag = data[0] & 2;
    sl.useRandomAccessPointFlag = data[0] & 4;
    sl.usePaddingFlag = data[0] & 8;
    sl.useTimeStampsFlag = data[0] & 16;
    sl.useIdleFlag = data[0] & 32;
    // The first four widths take a raw byte, 0 to 255; the last three are masked, so 0xFF becomes
    // 15, 31 and 31.
    sl.timeStampLength = data[1];
    sl.OCRLength = data[2];
    sl.AU_Length = data[3];
    sl.instantBitrateLength = data[4];
    sl.degradationPriorityLength = data[5] & 0x0F;
    sl.AU_seqNumLength = data[6] & 0x1F;
    sl.packetSeqNumLength = data[7] & 0x1F;
    SPL_MPEG4::MPEG4HdrSyncLayer header;
    header.Parse(data + 8, static_cast<uint32_t>(size - 8), sl);
    SPL_TS::TSSection14496 store;
    store.ParseObjectDescriptors(data + 8, static_cast<uint32_t>(size - 8), sl);
  }
}

// The section parsers on bytes that no packet layer vetted.
void Sections(const uint8_t* data, size_t size) {
  const uint32_t n = static_cast<uint32_t>(size);
  SPL_TS::TSTablePAT pat;
  pat.Parse(data, n);
  SPL_TS::TSTablePMT pmt;
  // Only a table that parsed is copied; the assignment then writes over a target that is already
  // filled.
  if (pmt.Parse(data, n)) {
    SPL_TS::TSTablePMT copy(pmt);
    copy = pmt;
  }
  SPL_TS::TSTablePMTDescriptors kinds;
  kinds.Classify(data, n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static constexpr uint8_t kSizes[4] = {188, 192, 204, 188};
  // Indices 0 and 3 both give 188. The probe's answer is not used, so the demultiplexer may run
  // with a size that does not match the data.
  const uint8_t packetSize = kSizes[data[0] & 3];
  const uint32_t chunk = 1 + data[1] * 17u;
  SPL_TS::TSStreamDescriptor probe;
  probe.Detect(data + 2, static_cast<uint32_t>(size - 2));
  Demultiplex(data + 2, size - 2, packetSize, chunk);
  Descriptors(data + 2, size - 2);
  Sections(data + 2, size - 2);
  return 0;
}
