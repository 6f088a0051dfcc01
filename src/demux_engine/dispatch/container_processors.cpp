// The data parser's container half: the engine's top-level processor of each container, its pre-scan (which
// ends in the detectors creating the outputs), and the copy of what detection found into navigation's
// processor.
#include <new>

#include "demux_engine/carriers/program_stream.h"
#include "demux_engine/dispatch/data_parser.h"
#include "demux_engine/transport/ts_transport_stream.h"
#include "stream_parsing/ps/ps_program_stream_parser.h"
#include "stream_parsing/pva/pva_parser.h"
#include "stream_parsing/system/ss_parser_consumer.h"
#include "stream_parsing/ts/ts_transport_stream_parser.h"

namespace DMX {

namespace rc = SPL::rc;

namespace {

using TransportProcessor = SPL::ParserProcessor<SPL_TS::TSTransportStreamParser,
                                                SPL_TS::TSTransportStreamParserConsumer, DTSTransportStream>;
using ProgramProcessor = SPL::ParserProcessor<SPL_PS::PSProgramStreamParser,
                                              SPL_PS::PSProgramStreamParserConsumer, DPSProgramStream>;
using SystemProcessor =
    SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_SS::SSParserConsumer, DSSSystemStream>;
using PVAProcessor = SPL::ParserProcessor<SPL_PVA::PVAParser, SPL_PVA::PVAParserConsumer, DStreamPVA>;

// The engine stream of the processor that detection built for the format.
template <class Processor>
auto& EngineStream(SPL::ParserProcessorBase* processor) {
  return static_cast<Processor*>(processor)->GetStream();
}

template <class Processor>
std::unique_ptr<Processor> NewProcessor(DataDispatcher* owner) {
  std::unique_ptr<Processor> processor(new (std::nothrow) Processor());
  if (processor) processor->GetStream().SetDispatcher(owner);
  return processor;
}

}  // namespace

template <class StopRule>
SPL::Result DataParser::ScanBlocks(StopRule stop) {
  for (;;) {
    const SPL::Result result = ParseNextBlock();
    if (SPL::Failed(result)) return result;
    if (result != rc::kOk || stop()) return rc::kOk;
  }
}

std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildTransport(uint8_t packetSize) {
  auto processor = NewProcessor<TransportProcessor>(owner_);
  if (!processor) return nullptr;
  processor->GetParser().SetPacketSize(packetSize);
  processor->GetConsumer().SetPacketSize(packetSize);
  return processor;
}
std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildProgramStream() {
  return NewProcessor<ProgramProcessor>(owner_);
}
std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildSystemStream() {
  return NewProcessor<SystemProcessor>(owner_);
}
std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildPVA() {
  return NewProcessor<PVAProcessor>(owner_);
}

// No byte limit: until every PMT's streams are detected or the input ends.
SPL::Result DataParser::PreScanTS() {
  if (streamType_ != ST_TRANSPORT) return rc::kFail;
  DTSTransportStream& stream = EngineStream<TransportProcessor>(processor_.get());
  const SPL::Result scanned = ScanBlocks([&stream] { return stream.IsDetectionComplete(false); });
  if (SPL::Failed(scanned)) return scanned;
  if (!stream.IsDetectionComplete(true)) return rc::kFalse;
  stream.FinishDetection();
  SetProgramClocks(stream.GetFirstClock(), stream.GetLastClock());
  return rc::kOk;
}

// Always up to the scan limit, so that streams that begin late still get their output.
SPL::Result DataParser::PreScanPS() {
  if (streamType_ != ST_PROGRAM) return rc::kFail;
  DPSProgramStream& stream = EngineStream<ProgramProcessor>(processor_.get());
  const SPL::Result scanned = ScanBlocks([this] { return PastScanLimit(); });
  if (SPL::Failed(scanned)) return scanned;
  if (!stream.IsDetectionComplete(true)) return rc::kFalse;
  stream.FinishDetection();
  SetProgramClocks(stream.GetFirstClock(), stream.GetLastClock());
  return rc::kOk;
}

template <class Stream>
static SPL::Result FinishSystemDetection(Stream& stream) {
  if (!stream.IsDetectionComplete(true)) return rc::kFalse;
  stream.FinishDetection();
  return rc::kOk;
}

SPL::Result DataParser::PreScanSS() {
  if (streamType_ != ST_SYSTEM) return rc::kFail;
  DSSSystemStream& stream = EngineStream<SystemProcessor>(processor_.get());
  const SPL::Result scanned =
      ScanBlocks([this, &stream] { return stream.IsDetectionComplete(false) || PastScanLimit(); });
  if (SPL::Failed(scanned)) return scanned;
  return FinishSystemDetection(stream);
}

SPL::Result DataParser::PreScanPVA() {
  if (streamType_ != ST_PVA) return rc::kFail;
  DStreamPVA& stream = EngineStream<PVAProcessor>(processor_.get());
  const SPL::Result scanned =
      ScanBlocks([this, &stream] { return stream.IsDetectionComplete(false) || PastScanLimit(); });
  if (SPL::Failed(scanned)) return scanned;
  return FinishSystemDetection(stream);
}

void DataParser::CopyTransportStreamsTo(SPL_TS::TSTransportStream* target, SPL::BaseNotify* listener) {
  if (streamType_ == ST_TRANSPORT && processor_)
    EngineStream<TransportProcessor>(processor_.get()).CreateNavStreams(target, listener);
}
void DataParser::CopyProgramStreamsTo(SPL_PS::PSProgramStream* target) {
  if (streamType_ == ST_PROGRAM && processor_)
    EngineStream<ProgramProcessor>(processor_.get()).CopyStreamsTo(target);
}
void DataParser::CopySystemStreamsTo(SPL_SS::SSSystemStream* target) {
  if (streamType_ == ST_SYSTEM && processor_)
    EngineStream<SystemProcessor>(processor_.get()).CopyStreamsTo(target);
}
void DataParser::CopyPVAStreamsTo(SPL_PVA::PVAStream* target) {
  if (streamType_ == ST_PVA && processor_) EngineStream<PVAProcessor>(processor_.get()).CopyStreamsTo(target);
}

}  // namespace DMX
