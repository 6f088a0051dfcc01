/*
 * Builds PVA, transport stream and program stream inputs in memory and notes beside the bytes
 * where each elementary stream packet begins and its PTS. A position is the size of the output
 * just before the packet is added, so program tables and pack headers have to be written first.
 * The first functions slice an elementary stream or extend a program stream. The two that cut PES
 * headers instead take whole PES packets out of an existing container and pass them through one
 * shared helper, which also collects the payloads of packets whose header stayed whole.
 */
#include "support/engine_inputs.h"

#include <algorithm>
#include <map>
#include <vector>

#include "support/ps_builders.h"
#include "support/ts_builder.h"
#include "support/video2_vc1.h"

namespace vqtest {

PackedInput PackPva(const Bytes& video, const Bytes& mpegAudio) {
  constexpr size_t kVideoPiece = 1500;
  constexpr size_t kAudioPiece = 3 * 384;  // 128 kbit/s at 48 kHz: 384-byte frames of 1152 samples
  PackedInput out;
  size_t v = 0, a = 0;
  // One counter runs over both streams and wraps from 255 to 0.
  uint8_t counter = 0;
  for (int i = 0; v < video.size() || a < mpegAudio.size(); ++i) {
    if (v < video.size()) {
      const size_t n = std::min(kVideoPiece, video.size() - v);
      std::optional<uint32_t> pts;
      // A round advances 1800 ticks (20 ms), so the PTS written are 90000, 97200, 104400 and so
      // on; the pieces between have none, in the file or in the table.
      if (i % 4 == 0) pts = uint32_t(90000 + i * 1800);
      const int64_t position = static_cast<int64_t>(out.file.size());
      AppendPva(out.file, 1, counter++, pts, Bytes(video.begin() + long(v), video.begin() + long(v + n)));
      out.packets.push_back({position, 0, pts ? std::optional<int64_t>(*pts) : std::nullopt});
      v += n;
    }
    if (a < mpegAudio.size()) {
      const size_t n = std::min(kAudioPiece, mpegAudio.size() - a);
      // Three frames of 1152 samples last 72 ms at 48 kHz, which is 6480 ticks. The third piece
      // starts at a = 2304 and gets 90000 + 2 * 6480 = 102960.
      const int64_t pts = 90000 + int64_t(a / kAudioPiece) * 6480;
      Bytes pes;
      AppendPes(pes, {.streamId = 0xC0, .pts = uint64_t(pts)},
                Bytes(mpegAudio.begin() + long(a), mpegAudio.begin() + long(a + n)));
      const int64_t position = static_cast<int64_t>(out.file.size());
      AppendPva(out.file, 2, counter++, std::nullopt, pes);
      out.packets.push_back({position, 1, pts});
      a += n;
    }
  }
  return out;
}

PackedInput PackTransportStream(const Bytes& stream, uint8_t streamType, const Bytes& esInfo) {
  constexpr size_t kPiece = 2000;
  constexpr uint16_t kPmtPid = 0x100, kPid = 0x101;
  TsBuilder ts;
  PackedInput out;
  for (size_t at = 0, i = 0; at < stream.size(); at += kPiece, ++i) {
    // The tables come round again every eight pieces, ahead of the position taken below, which
    // must be that of the PES packet and not of the PAT.
    if (i % 8 == 0) {
      ts.Sections(0, PatSection(1, {{1, kPmtPid}}));
      ts.Sections(kPmtPid, PmtSection(1, kPid, {}, {{streamType, kPid, esInfo}}));
    }
    const int64_t pts = 90000 + int64_t(i) * 3600;
    out.packets.push_back({int64_t(ts.bytes().size()), 0, pts});
    const Bytes piece(stream.begin() + long(at), stream.begin() + long(std::min(stream.size(), at + kPiece)));
    // The PCR runs 40 ms behind the PTS: piece 1 has PTS 93600 and PCR 90000.
    ts.Pes(kPid, PesPacket(0xFD, pts, piece), uint64_t(pts - 3600));
  }
  out.file = ts.bytes();
  return out;
}

PackedInput PackGopsInTransportStream(const Bytes& video, int64_t gopTicks) {
  constexpr uint16_t kPmtPid = 0x100, kPid = 0x101;
  constexpr uint8_t kSequenceHeader[] = {0, 0, 1, 0xB3};  // ISO/IEC 13818-2, 6.2.2.1
  std::vector<size_t> starts;
  // Stepping one byte past a match keeps the search from finding the same header again. Bytes
  // before the first header go into no packet.
  for (auto at = video.begin();
       (at = std::search(at, video.end(), kSequenceHeader, kSequenceHeader + 4)) != video.end(); ++at) {
    starts.push_back(static_cast<size_t>(at - video.begin()));
  }
  // The end of the video closes the last group. Without any sequence header this is the only
  // entry, and the loop below writes nothing.
  starts.push_back(video.size());
  TsBuilder ts;
  PackedInput out;
  ts.Sections(0, PatSection(1, {{1, kPmtPid}}));
  ts.Sections(kPmtPid, PmtSection(1, kPid, {}, {{0x02, kPid, {}}}));
  for (size_t g = 0; g + 1 < starts.size(); ++g) {
    const int64_t pts = 90000 + int64_t(g) * gopTicks;
    out.packets.push_back({int64_t(ts.bytes().size()), 0, pts});
    const Bytes gop(video.begin() + long(starts[g]), video.begin() + long(starts[g + 1]));
    ts.Pes(kPid, PesPacket(0xE0, pts, gop), uint64_t(pts - 3600));
  }
  out.file = ts.bytes();
  return out;
}

PackedInput AppendSubpictures(const Bytes& programStream, int64_t pts, int count, Bytes* units) {
  PackedInput out;
  out.file = programStream;
  for (int i = 0; i < count; ++i) {
    const uint64_t t = uint64_t(pts + int64_t(i) * 3600);
    AppendPack(out.file, t - 3600);
    // The sub_stream_id leads the payload in the file but is left out of units, since an output
    // does not carry it.
    Bytes payload = {0x20};
    const Bytes unit = Filler(100, static_cast<uint8_t>(i));
    Append(payload, unit);
    Append(*units, unit);
    out.packets.push_back({int64_t(out.file.size()), 2, int64_t(t)});
    AppendPes(out.file, {.streamId = 0xBD, .pts = t}, payload);
  }
  return out;
}

namespace {

// The PTS of a PES packet's header, when it has one (ISO/IEC 13818-1, 2.4.3.6).
std::optional<int64_t> PtsOf(const Bytes& pes) {
  // The PTS fills bytes 9 to 13, hence at least 14 bytes. Padding (0xBE) and private_stream_2
  // (0xBF) have no flags byte to test.
  if (pes.size() < 14 || pes[3] == 0xBE || pes[3] == 0xBF || !(pes[7] & 0x80)) return std::nullopt;
  const uint8_t* b = pes.data() + 9;
  // The 33 bits lie in groups of 3, 15 and 15, each followed by a marker bit that is dropped. The
  // bytes 21 00 05 BF 21 (hex) give 65536 + 24448 + 16 = 90000.
  return (int64_t(b[0] & 0x0E) << 29) | (int64_t(b[1]) << 22) | (int64_t(b[2] >> 1) << 15) |
         (int64_t(b[3]) << 7) | (b[4] >> 1);
}

// One PES packet over as many transport packets as it needs, the first one ending after `cut` bytes.
void AppendCut(TsBuilder& ts, uint16_t pid, const Bytes& pes, uint32_t cut, std::optional<uint64_t> pcr,
               int index, PackedInput& out) {
  out.packets.push_back({int64_t(ts.bytes().size()), index, PtsOf(pes)});
  // A PCR takes 7 bytes of the first packet's adaptation field.
  const size_t first = std::min({std::max<size_t>(cut, 1), pes.size(), size_t{pcr ? 176u : 184u}});
  // Byte 8 counts the header bytes behind the ninth: a header with only a PTS has 5 there and ends
  // at 14. A cut of 14 then keeps it whole, and 13 splits it.
  const size_t header = pes.size() >= 9 ? 9u + pes[8] : pes.size();
  // Indexing creates the entry even if every header of the stream is cut, so an empty payload is
  // still on record.
  Bytes& whole = out.wholeHeaderPayloads[index];
  if (first >= header) whole.insert(whole.end(), pes.begin() + long(header), pes.end());
  ts.Packet(pid, true, pes.data(), first, {.pcrBase = pcr});
  for (size_t at = first; at < pes.size(); at += 184)
    ts.Packet(pid, false, pes.data() + at, std::min<size_t>(184, pes.size() - at));
}

}  // namespace

PackedInput CutPesHeaders(const Bytes& ts, const std::function<uint32_t(size_t)>& cut) {
  struct Pid {
    int index = -1;
    Bytes open;
    std::optional<uint64_t> pcr;
    size_t count = 0;
  };
  auto pidOf = [](const uint8_t* p) { return uint16_t((p[1] & 0x1F) << 8 | p[2]); };
  // Offset of the payload in a transport packet, or 188 when there is none. An adaptation field
  // with length 7 puts it at 5 + 7 = 12.
  auto payloadOf = [](const uint8_t* p) -> uint32_t {
    const uint8_t control = (p[3] >> 4) & 3;
    if (!(control & 1)) return 188;
    return control & 2 ? std::min<uint32_t>(188, 5u + p[4]) : 4;
  };
  // The PIDs that carry PES packets, in PID order.
  std::map<uint16_t, Pid> pids;
  for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
    const uint8_t* p = ts.data() + at;
    const uint32_t from = payloadOf(p);
    if ((p[1] & 0x40) && from + 4 <= 188 && p[from] == 0 && p[from + 1] == 0 && p[from + 2] == 1 &&
        p[from + 3] >= 0xBC)
      pids[pidOf(p)];
  }
  int rank = 0;
  // Ranks wait until every PID is known, because a PID met later may sort before an earlier one.
  for (auto& [pid, state] : pids) state.index = rank++;

  TsBuilder out;
  PackedInput packed;
  // Writes out the PES packet gathered so far. An empty one is passed over without using up a cut
  // index.
  auto close = [&](uint16_t pid, Pid& state) {
    if (state.open.empty()) return;
    AppendCut(out, pid, state.open, cut(state.count++), state.pcr, state.index, packed);
    state.open.clear();
    state.pcr.reset();
  };
  for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
    const uint8_t* p = ts.data() + at;
    const auto it = pids.find(pidOf(p));
    if (it == pids.end()) {
      // Other packets are copied at once, while a PES packet is written only when its end is
      // known, so tables can move ahead of PES data they followed.
      out.Raw(p);
      continue;
    }
    Pid& state = it->second;
    // This has to precede the PCR step: closing clears the PCR, and one in this packet belongs to
    // the PES packet that begins here.
    if (p[1] & 0x40) close(it->first, state);
    // A PCR in the adaptation field (2.4.3.4) goes with the packet that starts the PES packet.
    if (((p[3] >> 4) & 2) && p[4] >= 7 && (p[5] & 0x10) && !state.pcr)
      state.pcr = (uint64_t(p[6]) << 25) | (uint64_t(p[7]) << 17) | (uint64_t(p[8]) << 9) |
                  (uint64_t(p[9]) << 1) | (p[10] >> 7);
    const uint32_t from = payloadOf(p);
    // Payload before the first start on a PID has no header to go with and is dropped.
    if (from < 188 && (!state.open.empty() || (p[1] & 0x40)))
      state.open.insert(state.open.end(), p + from, p + 188);
  }
  // The last PES packet of each PID has no following start to close it.
  for (auto& [pid, state] : pids) close(pid, state);
  packed.file = out.bytes();
  return packed;
}

PackedInput ProgramStreamWithCutPesHeaders(const Bytes& ps, const std::vector<StreamOnPid>& streams,
                                           const std::function<uint32_t(size_t)>& cut) {
  constexpr uint16_t kPmtPid = 0x1000;
  std::vector<PmtEntry> entries;
  entries.reserve(streams.size());
  for (const StreamOnPid& s : streams) entries.push_back({s.streamType, s.pid, s.esInfo});
  TsBuilder ts;
  PackedInput out;
  std::vector<size_t> counts(streams.size());
  size_t packets = 0;
  for (size_t at = 0; at + 6 <= ps.size();) {
    if (ps[at] != 0 || ps[at + 1] != 0 || ps[at + 2] != 1) {
      ++at;
      continue;
    }
    const uint8_t id = ps[at + 3];
    // The program end code has no length field.
    if (id == 0xB9) {
      at += 4;
      continue;
    }
    // An MPEG-2 pack header: 14 bytes and its stuffing (2.5.3.3).
    const size_t length = id == 0xBA ? 14u + (at + 13 < ps.size() ? ps[at + 13] & 7 : 0)
                                     : 6u + (size_t(ps[at + 4]) << 8 | ps[at + 5]);
    // Skips pack and system headers, and a last packet that the input breaks off.
    if (id > 0xBB && at + length <= ps.size()) {
      const Bytes pes(ps.begin() + long(at), ps.begin() + long(at + length));
      for (size_t i = 0; i < streams.size(); ++i) {
        const StreamOnPid& s = streams[i];
        // The sub_stream_id is the first byte behind the PES header.
        const size_t sub = pes.size() > 9 ? 9u + pes[8] : pes.size();
        if (s.streamId != id || (id == 0xBD && (sub >= pes.size() || pes[sub] != s.subStreamId))) continue;
        // Counted over all streams together, so the first packet written always has the tables
        // before it.
        if (packets++ % 32 == 0) {
          ts.Sections(0, PatSection(1, {{1, kPmtPid}}));
          ts.Sections(kPmtPid, PmtSection(1, streams.front().pid, {}, entries));
        }
        const std::optional<int64_t> pts = PtsOf(pes);
        std::optional<uint64_t> pcr;
        // The PCR runs 100 ms behind the PTS, and packets without a PTS carry none.
        if (i == 0 && pts) pcr = uint64_t(*pts - 9000);
        AppendCut(ts, s.pid, pes, cut(counts[i]++), pcr, int(i), out);
      }
    }
    at += length;
  }
  out.file = ts.bytes();
  return out;
}

Bytes Vc1ElementaryStream() {
  using namespace vc1;
  Bytes s = SequenceHeader{}.Build();
  Append(s, EntryPoint{}.Build());
  for (int i = 0; i < 40; ++i) {
    // Each run of eight goes I B P B P B P B, and the last argument grows from 300 to 963, so no
    // two frames share it.
    Append(s, Frame(i % 8 == 0 ? Ptype::kI : (i % 2 ? Ptype::kB : Ptype::kP), false, 0, 300 + 17 * i));
  }
  return s;
}

}  // namespace vqtest
