// The data parser's container half: the engine's top-level processor of each container, its pre-scan,
// and the copy of what detection found into navigation's processor of the same container.
#include <new>

#include "demux_engine/carriers/program_stream.h"
#include "demux_engine/dispatch/data_parser.h"
#include "demux_engine/transport/ts_transport_stream.h"
#include "stream_parsing/ps/ps_program_stream_parser.h"
#include "stream_parsing/pva/pva_parser.h"
#include "stream_parsing/system/ss_parser_consumer.h"
#include "stream_parsing/ts/ts_transport_stream_processor.h"

namespace DMX {

namespace rc = SPL::rc;

namespace {

using TransportProcessor = SPL_TS::TSTransportStreamProcessor<DTSTransportStream>;
using ProgramProcessor = SPL::ParserProcessor<SPL_PS::PSProgramStreamParser,
                                              SPL_PS::PSProgramStreamParserConsumer, DPSProgramStream>;
using SystemProcessor =
    SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_SS::SSParserConsumer, DSSSystemStream>;
using PVAProcessor = SPL::ParserProcessor<SPL_PVA::PVAParser, SPL_PVA::PVAParserConsumer, DStreamPVA>;

// The engine stream of the processor that the parser built for its container type.
template <class Processor>
auto& TopStream(const std::unique_ptr<SPL::ParserProcessorBase>& processor) {
  return static_cast<Processor&>(*processor).GetStream();
}

template <class Processor>
std::unique_ptr<SPL::ParserProcessorBase> WithDispatcher(DataDispatcher* dispatcher) {
  std::unique_ptr<Processor> processor(new (std::nothrow) Processor());
  if (processor) processor->GetStream().SetDispatcher(dispatcher);
  return processor;
}

}  // namespace

std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildTransport(uint8_t packetSize) {
  std::unique_ptr<TransportProcessor> processor(new (std::nothrow) TransportProcessor());
  if (!processor) return nullptr;
  processor->GetStream().SetDispatcher(owner_);
  processor->GetParser().SetPacketSize(packetSize);
  processor->GetConsumer().SetPacketSize(packetSize);
  return processor;
}

std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildProgramStream() {
  return WithDispatcher<ProgramProcessor>(owner_);
}

std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildSystemStream() {
  return WithDispatcher<SystemProcessor>(owner_);
}

std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildPVA() {
  return WithDispatcher<PVAProcessor>(owner_);
}

template <class StopRule>
SPL::Result DataParser::ScanBlocks(StopRule stop) {
  for (;;) {
    const SPL::Result result = ParseNextBlock();
    if (SPL::Failed(result)) return result;
    if (result != rc::kOk || stop()) return rc::kOk;
  }
}

// A transport stream is scanned without a byte limit: until every PID that the tables announce has told
// its content, or the input ends.
SPL::Result DataParser::PreScanTS() {
  if (streamType_ != ST_TRANSPORT) return rc::kFail;
  DTSTransportStream& stream = TopStream<TransportProcessor>(processor_);
  const SPL::Result scanned = ScanBlocks([&stream] { return stream.IsDetectionComplete(false); });
  if (SPL::Failed(scanned)) return scanned;
  if (!stream.IsDetectionComplete(true)) return rc::kFalse;
  stream.FinishDetection();
  SetProgramClocks(stream.GetFirstClock(), stream.GetLastClock());
  return rc::kOk;
}

// A program stream is scanned to the scan limit even when its streams are known early: a stream that
// starts later in the first megabytes still gets its output.
SPL::Result DataParser::PreScanPS() {
  if (streamType_ != ST_PROGRAM) return rc::kFail;
  DPSProgramStream& stream = TopStream<ProgramProcessor>(processor_);
  const SPL::Result scanned = ScanBlocks([this] { return PastScanLimit(); });
  if (SPL::Failed(scanned)) return scanned;
  if (!stream.IsDetectionComplete(true)) return rc::kFalse;
  stream.FinishDetection();
  SetProgramClocks(stream.GetFirstClock(), stream.GetLastClock());
  return rc::kOk;
}

SPL::Result DataParser::PreScanSS() {
  if (streamType_ != ST_SYSTEM) return rc::kFail;
  DSSSystemStream& stream = TopStream<SystemProcessor>(processor_);
  const SPL::Result scanned =
      ScanBlocks([this, &stream] { return stream.IsDetectionComplete(false) || PastScanLimit(); });
  if (SPL::Failed(scanned)) return scanned;
  if (!stream.IsDetectionComplete(true)) return rc::kFalse;
  stream.FinishDetection();
  return rc::kOk;
}

SPL::Result DataParser::PreScanPVA() {
  if (streamType_ != ST_PVA) return rc::kFail;
  DStreamPVA& stream = TopStream<PVAProcessor>(processor_);
  const SPL::Result scanned =
      ScanBlocks([this, &stream] { return stream.IsDetectionComplete(false) || PastScanLimit(); });
  if (SPL::Failed(scanned)) return scanned;
  if (!stream.IsDetectionComplete(true)) return rc::kFalse;
  stream.FinishDetection();
  return rc::kOk;
}

void DataParser::CopyTransportStreamsTo(SPL_TS::TSTransportStream* target, SPL::BaseNotify* listener) {
  TopStream<TransportProcessor>(processor_).CreateNavStreams(target, listener);
}

void DataParser::CopyProgramStreamsTo(SPL_PS::PSProgramStream* target) {
  TopStream<ProgramProcessor>(processor_).CopyStreamsTo(target);
}

void DataParser::CopySystemStreamsTo(SPL_SS::SSSystemStream* target) {
  TopStream<SystemProcessor>(processor_).CopyStreamsTo(target);
}

void DataParser::CopyPVAStreamsTo(SPL_PVA::PVAStream* target) {
  TopStream<PVAProcessor>(processor_).CopyStreamsTo(target);
}

}  // namespace DMX
