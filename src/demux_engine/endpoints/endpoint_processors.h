// The top-level processors of raw elementary-stream inputs, each with its endpoint as the typed stream, and
// their making at detection: the processor is built, its endpoint makes the input's one output from the
// probe's record, and the processor is reset, ready for the first span. The data parser owns what these
// return.
#pragma once

#include <memory>

#include "demux_engine/endpoints/audio_endpoints.h"
#include "demux_engine/endpoints/h263_endpoint.h"
#include "demux_engine/endpoints/h264_endpoint.h"
#include "demux_engine/endpoints/mpeg4_endpoint.h"
#include "demux_engine/endpoints/vc1_endpoint.h"
#include "demux_engine/endpoints/ves_endpoint.h"
#include "stream_parsing/aac/aac_parser.h"
#include "stream_parsing/aac/aac_parser_consumer.h"
#include "stream_parsing/ac3/ac3_parser.h"
#include "stream_parsing/ac3/ac3_parser_consumer.h"
#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/h263/h263_parser.h"
#include "stream_parsing/h263/h263_parser_consumer.h"
#include "stream_parsing/h264/h264_parser.h"
#include "stream_parsing/h264/h264_parser_consumer.h"
#include "stream_parsing/mpeg4_video/mpeg4_parser.h"
#include "stream_parsing/mpeg4_video/mpeg4_parser_consumer.h"
#include "stream_parsing/mpeg_audio/aes_parser.h"
#include "stream_parsing/mpeg_audio/aes_parser_consumer.h"
#include "stream_parsing/mpeg_video/ves_parser.h"
#include "stream_parsing/mpeg_video/ves_parser_consumer.h"
#include "stream_parsing/vc1/vc1_parser_consumer.h"

namespace DMX {

using DVESProcessor = SPL::ParserProcessor<SPL_VES::VESParser, SPL_VES::VESParserConsumer, DVESStream>;
using DH264Processor = SPL::ParserProcessor<SPL_H264::H264Parser, SPL_H264::H264ParserConsumer, DH264Stream>;
using DMPEG4Processor =
    SPL::ParserProcessor<SPL_MPEG4::MPEG4Parser, SPL_MPEG4::MPEG4ParserConsumer, DMPEG4Stream>;
// VC-1 units are cut by the MPEG video scanner: every 00 00 01.
using DVC1Processor = SPL::ParserProcessor<SPL_VES::VESParser, SPL_VC1::VC1ParserConsumer, DVC1Stream>;
using DH263Processor = SPL::ParserProcessor<SPL_H263::H263Parser, SPL_H263::H263ParserConsumer, DStreamH263>;
using DAESProcessor = SPL::ParserProcessor<SPL_AES::AESParser, SPL_AES::AESParserConsumer, DStreamAESOnly>;
using DAC3Processor = SPL::ParserProcessor<SPL_AC3::AC3Parser, SPL_AC3::AC3ParserConsumer, DStreamAC3Only>;
using DAACProcessor = SPL::ParserProcessor<SPL_AAC::AACParser, SPL_AAC::AACParserConsumer, DStreamAACOnly>;

// Each builds the processor of its input over dispatcher, with the input's output made from the probe's
// record (which stays the caller's); null when memory is short. Called while the dispatcher detects.
std::unique_ptr<SPL::ParserProcessorBase> BuildEndpointProcessor(
    DataDispatcher* dispatcher, const SPL_VES::VESStreamDetector& descriptor);
std::unique_ptr<SPL::ParserProcessorBase> BuildEndpointProcessor(
    DataDispatcher* dispatcher, const SPL_H264::H264StreamDescriptor& descriptor);
std::unique_ptr<SPL::ParserProcessorBase> BuildEndpointProcessor(
    DataDispatcher* dispatcher, const SPL_MPEG4::MPEG4StreamDescriptor& descriptor);
std::unique_ptr<SPL::ParserProcessorBase> BuildEndpointProcessor(
    DataDispatcher* dispatcher, const SPL_VC1::VC1StreamDescriptor& descriptor);
std::unique_ptr<SPL::ParserProcessorBase> BuildEndpointProcessor(
    DataDispatcher* dispatcher, const SPL_H263::H263StreamDescriptor& descriptor);
std::unique_ptr<SPL::ParserProcessorBase> BuildEndpointProcessor(
    DataDispatcher* dispatcher, const SPL_AES::AESStreamDescriptor& descriptor);
std::unique_ptr<SPL::ParserProcessorBase> BuildEndpointProcessor(
    DataDispatcher* dispatcher, const SPL_AC3::AC3StreamDescriptor& descriptor);
std::unique_ptr<SPL::ParserProcessorBase> BuildEndpointProcessor(
    DataDispatcher* dispatcher, const SPL_AAC::AACStreamDescriptor& descriptor);

}  // namespace DMX
