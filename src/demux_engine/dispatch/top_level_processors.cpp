// The data parser's elementary-stream half: the engine's top-level processor of each raw input, whose
// output is created with it.
#include "demux_engine/dispatch/data_parser.h"

namespace DMX {

namespace rc = SPL::rc;

// The result is an empty pointer: the descriptor is unnamed because it is not read, nothing is
// allocated and no output is requested, so a caller must test for null before using what it gets.
std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildRawAC3(const SPL_AC3::AC3StreamDescriptor&) {
  return nullptr;
}
std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildRawAAC(const SPL_AAC::AACStreamDescriptor&) {
  return nullptr;
}
std::unique_ptr<SPL::ParserProcessorBase> DataParser::BuildRawMPEGAudio(const SPL_AES::AESStreamDescriptor&) {
  return nullptr;
}
// The probe's result for MPEG video is a detector object, not a descriptor record; like the others
// it comes by const reference and stays the caller's.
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

}  // namespace DMX
