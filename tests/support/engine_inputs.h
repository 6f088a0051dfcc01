// Inputs for the whole-engine tests that FFmpeg cannot make: containers packed from elementary streams
// (PVA, and a transport stream of what FFmpeg cannot encode) and a VC-1 elementary stream written bit by bit.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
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
  // Per stream index, when the packing cut PES headers: the payloads (behind the PES header) of the packets
  // whose header lies whole in their first transport packet, which alone reach an output connected as
  // MPEG-2 PES.
  std::map<int, Bytes> wholeHeaderPayloads;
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

// The PES packets of a container packed again into a transport stream in which the transport packet that
// starts each PES packet ends after its first cut(i) bytes (i counts the PES packets of a PID from 0;
// adaptation-field stuffing fills the rest of that packet, and its PCR, if the original carried one there,
// goes with it), the rest following in whole packets. The header is thus cut wherever cut(i) falls inside
// it. A packet's stream index is its PID's rank among the PIDs packed again.
//
// From a 188-byte transport stream (FFmpeg's): every PID whose payload begins with a PES packet is packed
// again, each PES packet where it ends; the other packets (PSI) stay as they are.
PackedInput CutPesHeaders(const Bytes& ts, const std::function<uint32_t(size_t)>& cut);

// From a program stream (a DVD-style VOB): the PES packets of each stream listed, private_stream_1
// substreams by their sub_stream_id, go on a PID of their own in program 1, announced with the stream type
// and ES_info given; the PCR goes on the first stream's PID.
struct StreamOnPid {
  uint8_t streamId;
  uint8_t subStreamId;  // private_stream_1 only
  uint16_t pid;
  uint8_t streamType;
  Bytes esInfo;
};
PackedInput ProgramStreamWithCutPesHeaders(const Bytes& ps, const std::vector<StreamOnPid>& streams,
                                           const std::function<uint32_t(size_t)>& cut);

// An advanced-profile VC-1 stream in SMPTE 421M Annex E form: sequence header, entry point, 40 frames.
Bytes Vc1ElementaryStream();

}  // namespace vqtest
