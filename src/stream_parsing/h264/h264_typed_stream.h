// The processor of the typed H.264 stream that detection builds over a PES-level carrier: the H.264
// pipeline with the in-place processor's reassembly buffer, so that units cut across packets parse whole.
#pragma once

#include "stream_parsing/core/parser_processor_in_place.h"
#include "stream_parsing/h264/h264_parser.h"
#include "stream_parsing/h264/h264_parser_consumer.h"
#include "stream_parsing/h264/h264_stream.h"
#include "stream_parsing/h264/h264_stream_descriptor.h"

namespace SPL_H264 {

using H264ProcessorInPlace = SPL::ParserProcessorInPlace<H264Parser, H264ParserConsumer, H264Stream>;

}  // namespace SPL_H264
