// The data parser's format-specific half: the engine's top-level processor of each format, its pre-scan,
// and the copy of what detection found into navigation's processor.
#include "demux_engine/dispatch/data_parser.h"

namespace DMX {

namespace rc = SPL::rc;

template <class StopRule>
SPL::Result DataParser::ScanBlocks(StopRule stop) {
  for (;;) {
    const SPL::Result result = ParseNextBlock();
    if (SPL::Failed(result)) return result;
    if (result != rc::kOk || stop()) return rc::kOk;
  }
}

std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildTransport(uint8_t) { return nullptr; }
std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildProgramStream() { return nullptr; }
std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildSystemStream() { return nullptr; }
std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildPVA() { return nullptr; }
std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildRawAC3(const SPL_AC3::AC3StreamDescriptor&) {
  return nullptr;
}
std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildRawAAC(const SPL_AAC::AACStreamDescriptor&) {
  return nullptr;
}
std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildRawMPEGAudio(const SPL_AES::AESStreamDescriptor&) {
  return nullptr;
}
std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildRawMPEGVideo(const SPL_VES::VESStreamDetector&) {
  return nullptr;
}
std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildRawH264(const SPL_H264::H264StreamDescriptor&) {
  return nullptr;
}
std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildRawMPEG4(const SPL_MPEG4::MPEG4StreamDescriptor&) {
  return nullptr;
}
std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildRawVC1(const SPL_VC1::VC1StreamDescriptor&) {
  return nullptr;
}
std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildRawH263(const SPL_H263::H263StreamDescriptor&) {
  return nullptr;
}

SPL::Result DataParser::PreScanTS() {
  return ScanBlocks([] { return false; });
}
SPL::Result DataParser::PreScanPS() {
  return ScanBlocks([this] { return PastScanLimit(); });
}
SPL::Result DataParser::PreScanSS() {
  return ScanBlocks([this] { return PastScanLimit(); });
}
SPL::Result DataParser::PreScanPVA() {
  return ScanBlocks([this] { return PastScanLimit(); });
}

void DataParser::CopyTransportStreamsTo(SPL_TS::TSTransportStream*, SPL::BaseNotify*) {}
void DataParser::CopyProgramStreamsTo(SPL_PS::PSProgramStream*) {}
void DataParser::CopySystemStreamsTo(SPL_SS::SSSystemStream*) {}
void DataParser::CopyPVAStreamsTo(SPL_PVA::PVAStream*) {}

}  // namespace DMX
