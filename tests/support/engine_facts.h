// The facts that the whole-engine tests check of every input the native driver plays, and the inputs' makers:
// what each output must be (name, codec, pin kind, substream header, PES offer), the elementary stream it
// must join to (FFmpeg's copy of the stream, or the raw input from its first unit), and the PTS of the
// packets its times must follow. Engine, navigation and filter tests share them, so a new format costs one
// row.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/engine_driver.h"
#include "support/engine_inputs.h"
#include "support/media.h"

namespace vqtest {

// One output an input must give.
struct OutputFacts {
  std::string name;
  std::string codec;  // CodecOf
  DMX::OutputPinKind kind = DMX::OutputPinKind::kSimple;
  uint32_t substreamHeaderLength = 0;
  bool offerPESType = false;
  std::string truth;    // the medium with the stream's elementary bytes; empty: the raw input from `skip` on
  int probeIndex = -1;  // the stream's index in the packet table (for its times); -1: not timed by PTS
  // Header bytes that FFmpeg leaves at the start of each of its packets and an output does not carry: the
  // rest of a DVD LPCM substream header (ISO/IEC 13818-1 private_stream_1, DVD-Video LPCM).
  uint32_t truthHeaderPerPacket = 0;
};

// An input as a row plays it, with the truth of its packets.
struct PlayedInput {
  Bytes bytes;
  // PTS by packet position, per stream index (90 kHz, as the packet table gives it).
  std::vector<ProbePacket> packets;
  size_t skip = 0;              // bytes before the first unit of a raw input
  std::optional<Bytes> packed;  // the one elementary stream of a container packed here
  // What an output connected as MPEG-2 PES joins to, less its packet headers, where it differs from the
  // elementary stream (by stream index; PackedInput::wholeHeaderPayloads).
  std::map<int, Bytes> pesFormPayloads;
};

// One row of a table: the input, the mode that takes it, the type it is detected as, its outputs.
struct InputRow {
  std::string label;
  std::function<PlayedInput()> make;
  bool streamParser = false;
  DMX::_eStreamType type = DMX::ST_UNKNOWN;
  std::vector<OutputFacts> outputs;
  bool subpictureSupport = false;  // the setting that lets subpicture substreams have an output
};

// The driver of a row, with the row's settings.
std::unique_ptr<EngineDriver> DriverFor(const InputRow& row, bool streamParser);
// Rows print as their label.
void PrintTo(const InputRow& row, std::ostream* os);
// A generated medium with its packet table (ffprobe's, parsers off), when one is named.
PlayedInput FromMedia(const std::string& file, const std::string& packets = "");
// Raw input behind a run of bytes that hold no unit: the output starts at the first unit. An ID3v2 tag in
// front of MPEG audio is not a unit either (its size is a syncsafe integer, ID3v2.4 3.1).
PlayedInput RawBehindGarbage(const Bytes& stream);
// A 188-byte transport stream medium in 204-byte packets, its packet positions moved with it.
PlayedInput To204Input(const std::string& file, const std::string& packets);
// A container packed here, with its own packet table.
PlayedInput FromPacked(const PackedInput& packed);
// A container packed again here from a medium of FFmpeg's: the packet table FFmpeg made of the medium,
// each stream's packets, in order, at the positions of that stream's PES packets in the new file.
PlayedInput FromRepacked(const PackedInput& packed, const std::string& packets);
// What an output must join to: FFmpeg's copy (less the header bytes it keeps), the packed stream, or the
// raw input from its first unit.
Bytes TruthOf(const OutputFacts& expected, const PlayedInput& in);
// Exactly the row's outputs, each with its codec, pin kind, substream header length and PES offer.
void ExpectOutputsAsTable(EngineDriver& driver, const InputRow& row);
// The first index at which two byte strings differ, for a readable failure.
std::string FirstDifference(const Bytes& got, const Bytes& want);
// Each output joins to its truth to the last byte, has ended its stream once and holds nothing back.
void ExpectElementaryStreams(EngineDriver& driver, const InputRow& row, const PlayedInput& in);
// The packet of a stream that a range at position comes from: the last one that starts at or before it,
// within a transport packet or a PES header of it.
const ProbePacket* PacketAt(const PlayedInput& in, int streamIndex, int64_t position);
// One tick of the 90 kHz system clock in 100 ns units, rounded up.
inline constexpr SPL::RefTime kPtsTick = 112;
// Every timed range after the first of its output carries its packet's PTS less one offset, the same for
// every output of a program: the times run with the PTS to within a tick.
void ExpectTimesFollowThePts(EngineDriver& driver, const InputRow& row, const PlayedInput& in);
// An output connected as MPEG-2 PES gets whole packets: each range that opens a packet starts with its
// start code, and the payloads of the packets, without their headers (and substream headers), join to the
// elementary stream (or, where PES headers were cut, to the payloads of the packets whose header was not).
void ExpectWholePesPackets(EngineDriver& driver, const InputRow& row, const PlayedInput& in);
// The output of the named stream (by PID) of a transport stream.
const DriverOutput* ByPid(EngineDriver& driver, uint32_t pid);

}  // namespace vqtest
