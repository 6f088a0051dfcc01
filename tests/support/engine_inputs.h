// Inputs for the whole-engine tests that FFmpeg cannot make: a PVA file packed from FFmpeg's elementary
// streams, a VC-1 elementary stream written bit by bit, and containers joined at a splice.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "support/bytes.h"

namespace vqtest {

// Video in PVA packets of 1500 bytes with a header PTS on every fourth, audio as one PES packet (with its
// PTS) per three MPEG audio frames of 384 bytes, in turn; times start at 1 s.
struct PvaInput {
  Bytes file;
  struct Packet {
    int64_t position;  // of the PVA packet
    int streamIndex;   // 0 video, 1 audio
    std::optional<int64_t> pts;
  };
  std::vector<Packet> packets;
};
PvaInput PackPva(const Bytes& video, const Bytes& mpegAudio);

// An advanced-profile VC-1 stream in SMPTE 421M Annex E form: sequence header, entry point, 40 frames.
Bytes Vc1ElementaryStream();

}  // namespace vqtest
