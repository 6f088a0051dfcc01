#include "demux_engine/endpoints/endpoint_processors.h"

#include <new>
#include <type_traits>

namespace DMX {

namespace {

// The processor, its endpoint's output, then the reset that arms the endpoint for the first span. The
// result of the output's making is not needed: an endpoint without an output still consumes its input.
template <class Processor, class Descriptor>
std::unique_ptr<SPL::ParserProcessorBase> Build(DataDispatcher* dispatcher, const Descriptor& descriptor) {
  std::unique_ptr<Processor> processor(new (std::nothrow) Processor());
  if (!processor) return nullptr;
  // The H.264 header stage starts with the probe's parameter sets, so that slices parse even when the
  // input is entered past them.
  if constexpr (std::is_same_v<Processor, DH264Processor>)
    processor->GetConsumer().SetParameterSets(descriptor);
  // The MPEG-4 and VC-1 header stages start with the layer or sequence layer that the probe found, so that
  // planes and pictures parse when the input is entered past it; the MPEG-4 endpoint shows its header stage
  // every later layer too.
  if constexpr (std::is_same_v<Processor, DMPEG4Processor> || std::is_same_v<Processor, DVC1Processor>) {
    if (descriptor.GetHeaderByteCount() != 0)
      processor->GetConsumer().Consume(0, descriptor.GetHeaderBytes(), descriptor.GetHeaderByteCount());
  }
  if constexpr (std::is_same_v<Processor, DMPEG4Processor>)
    processor->GetStream().SetHeaderStage(&processor->GetConsumer());
  processor->GetStream().CreateOutput(dispatcher, &descriptor);
  processor->Reset();
  return processor;
}

}  // namespace

std::unique_ptr<SPL::ParserProcessorBase> BuildEndpointProcessor(
    DataDispatcher* dispatcher, const SPL_VES::VESStreamDetector& descriptor) {
  return Build<DVESProcessor>(dispatcher, descriptor);
}

std::unique_ptr<SPL::ParserProcessorBase> BuildEndpointProcessor(
    DataDispatcher* dispatcher, const SPL_H264::H264StreamDescriptor& descriptor) {
  return Build<DH264Processor>(dispatcher, descriptor);
}

std::unique_ptr<SPL::ParserProcessorBase> BuildEndpointProcessor(
    DataDispatcher* dispatcher, const SPL_MPEG4::MPEG4StreamDescriptor& descriptor) {
  return Build<DMPEG4Processor>(dispatcher, descriptor);
}

std::unique_ptr<SPL::ParserProcessorBase> BuildEndpointProcessor(
    DataDispatcher* dispatcher, const SPL_VC1::VC1StreamDescriptor& descriptor) {
  return Build<DVC1Processor>(dispatcher, descriptor);
}

std::unique_ptr<SPL::ParserProcessorBase> BuildEndpointProcessor(
    DataDispatcher* dispatcher, const SPL_H263::H263StreamDescriptor& descriptor) {
  return Build<DH263Processor>(dispatcher, descriptor);
}

std::unique_ptr<SPL::ParserProcessorBase> BuildEndpointProcessor(
    DataDispatcher* dispatcher, const SPL_AES::AESStreamDescriptor& descriptor) {
  return Build<DAESProcessor>(dispatcher, descriptor);
}

std::unique_ptr<SPL::ParserProcessorBase> BuildEndpointProcessor(
    DataDispatcher* dispatcher, const SPL_AC3::AC3StreamDescriptor& descriptor) {
  return Build<DAC3Processor>(dispatcher, descriptor);
}

std::unique_ptr<SPL::ParserProcessorBase> BuildEndpointProcessor(
    DataDispatcher* dispatcher, const SPL_AAC::AACStreamDescriptor& descriptor) {
  return Build<DAACProcessor>(dispatcher, descriptor);
}

}  // namespace DMX
