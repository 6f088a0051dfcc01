// The codec headers that a video cutter needs before it has seen any in the data: the parameter sets of
// H.264, the video object layer of MPEG-4 Part 2, the sequence layer of VC-1. The engine fills the record
// from the stream's registry entry when it creates the output and again when the entry changes; the cutter
// keeps its own copy, so nothing is looked up or copied per payload.
#pragma once

#include "stream_parsing/h264/h264_pict_par_set.h"
#include "stream_parsing/h264/h264_seq_par_set.h"
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_layer.h"
#include "stream_parsing/vc1/vc1_hdr_sequence_layer.h"

namespace DMX {

struct VideoStreamHeaders {
  SPL_H264::H264HdrSeqParSet sps;
  SPL_H264::H264HdrPictParSet pps;
  SPL_MPEG4::MPEG4HdrVidObjLayer vol;
  SPL_VC1::VC1HdrSequenceLayer sequence;
};

}  // namespace DMX
