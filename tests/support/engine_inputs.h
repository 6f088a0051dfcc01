// Inputs for the whole-engine tests that FFmpeg cannot make: containers packed from elementary streams
// (PVA, and a transport stream of what FFmpeg cannot encode) and a VC-1 elementary stream written bit by bit.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "support/bytes.h"

namespace vqtest {

// A container packed here, with where each of its packets lies and its PTS (90 kHz).
struct PackedInput {
  Bytes file;
  struct Packet {
    int64_t position;  // of the packet (PVA) or of the transport packet that starts it
    int streamIndex;   // 0 video, 1 audio
    std::optional<int64_t> pts;
  };
  std::vector<Packet> packets;
};

// Video in PVA packets of 1500 bytes with a header PTS on every fourth, audio as one PES packet (with its
// PTS) per three MPEG audio frames of 384 bytes, in turn; times start at 1 s.
PackedInput PackPva(const Bytes& video, const Bytes& mpegAudio);

// One elementary stream in a transport stream: PAT, a PMT of program 1 announcing PID 0x101 with the stream
// type and ES_info given (it carries the PCR), then a PES packet per 2000 bytes with a PTS 40 ms after the
// one before, from 1 s. A packet's position is that of the transport packet that starts its PES packet.
PackedInput PackTransportStream(const Bytes& stream, uint8_t streamType, const Bytes& esInfo);

// MPEG video in a transport stream as one PES packet (stream_id 0xE0) per group of pictures, each
// beginning at a sequence header: PAT and PMT of program 1 with PID 0x101 of stream type 2, then every
// PES packet with a PTS gopTicks (90 kHz) after the one before, from 1 s.
PackedInput PackGopsInTransportStream(const Bytes& video, int64_t gopTicks);

// DVD subpicture units (private_stream_1, sub_stream_id 0x20) in packs of their own, appended to a program
// stream: count units of 100 bytes, the first at pts and each 40 ms after the one before. The units'
// packets are stream 2; `units` receives their bytes as an output joins them.
PackedInput AppendSubpictures(const Bytes& programStream, int64_t pts, int count, Bytes* units);

// An advanced-profile VC-1 stream in SMPTE 421M Annex E form: sequence header, entry point, 40 frames.
Bytes Vc1ElementaryStream();

}  // namespace vqtest
