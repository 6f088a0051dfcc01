// Real recordings, cut mid-stream by other people's muxers: every supported PID gets its PID stream (and no
// subtitle, teletext or splice PID does), and each PES packet reaches the PID's program-stream layer with the
// PTS that a plain reading of the file's packets gives, in any chunking.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/ps/ps_pes_stream.h"
#include "stream_parsing/ts/ts_stream_pid.h"
#include "stream_parsing/ts/ts_transport_stream.h"
#include "stream_parsing/ts/ts_transport_stream_parser.h"
#include "support/media.h"
#include "support/ts_builder.h"
#include "support/ts_harness.h"

namespace {

using vqtest::Bytes;
using Processor = SPL::ParserProcessor<SPL_TS::TSTransportStreamParser,
                                       SPL_TS::TSTransportStreamParserConsumer, SPL_TS::TSTransportStream>;

struct Pes {
  std::optional<int64_t> pts;
  uint64_t size = 0;
  int64_t position = 0;              // of the packet that starts it (plain reading only)
  std::optional<uint64_t> declared;  // the payload that PES_packet_length gives (our layers only)
  bool damaged = false;  // lost, repeated or errored packets, or a broken PTS (plain reading only)
};

// A PTS counts when its marker bits are set (and, alone, when it opens with '0010'; ISO/IEC 13818-1,
// 2.4.3.7); p holds the whole PES header.
std::optional<int64_t> PTSOf(const uint8_t* p) {
  const uint8_t flags = p[7] >> 6;
  const bool markers = (p[9] & 1) && (p[11] & 1) && (p[13] & 1);
  if (flags == 2 && !(markers && (p[9] >> 4) == 2)) return std::nullopt;
  if (flags == 3 && !(markers && (p[14] & 1) && (p[16] & 1) && (p[18] & 1))) return std::nullopt;
  if (flags < 2) return std::nullopt;
  return (int64_t{(p[9] >> 1) & 7} << 30) | (int64_t{p[10]} << 22) | (int64_t{p[11] >> 1} << 15) |
         (int64_t{p[12]} << 7) | (p[13] >> 1);
}

// The plain reading: per PID, the packets in file order (duplicates dropped, ISO/IEC 13818-1, 2.4.3.3), a
// PES packet from each unit start whose payload opens with a whole PES header to the next such unit start,
// whatever PES_packet_length says.
std::map<uint16_t, std::vector<Pes>> PlainReading(const Bytes& file, const std::set<uint16_t>& pids) {
  std::map<uint16_t, std::vector<Pes>> out;
  std::map<uint16_t, int> counters;
  std::set<uint16_t> open;  // PIDs inside a PES packet
  size_t first = 0;         // a recording cut mid-packet starts in step further on
  while (first + 376 < file.size() &&
         !(file[first] == 0x47 && file[first + 188] == 0x47 && file[first + 376] == 0x47)) {
    ++first;
  }
  for (size_t at = first; at + 188 <= file.size(); at += 188) {
    const uint8_t* p = file.data() + at;
    const uint16_t pid = static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
    if (p[0] != 0x47 || !pids.count(pid)) continue;
    const int cc = p[3] & 0x0F;
    const uint8_t control = (p[3] >> 4) & 3;
    const bool discontinuity = (control & 2) && p[4] > 0 && (p[5] & 0x80);
    const auto last = counters.find(pid);
    const bool duplicate = last != counters.end() && last->second == cc && !discontinuity;
    counters[pid] = cc;
    auto& list = out[pid];
    if (duplicate) {
      if (open.count(pid)) list.back().damaged = true;
      continue;
    }
    if (!(control & 1)) continue;
    const size_t header = (control & 2) ? 5u + p[4] : 4u;
    if (header > 188) continue;
    const uint8_t* payload = p + header;
    const size_t n = 188 - header;
    if (p[1] & 0x40) {
      const uint64_t headerLength = n >= 9 ? 9u + payload[8] : 0;
      if (n >= 19 && payload[0] == 0 && payload[1] == 0 && payload[2] == 1 && headerLength <= n) {
        // PTS_DTS_flags set over a PTS whose marker bits are not is a broken header too.
        const bool broken = (payload[7] & 0x80) && !PTSOf(payload);
        list.push_back({PTSOf(payload), n - headerLength, static_cast<int64_t>(at), std::nullopt, broken});
        open.insert(pid);
      } else if (open.count(pid)) {
        // A unit start that opens no PES packet is dropped; what follows it stays with the open one.
        list.back().damaged = true;
      }
    } else if (open.count(pid)) {
      list.back().size += n;
    }
  }
  return out;
}

// Writes down the PES packets each PID's layer announces, sized by the carrier they go to.
class PesLog : public SPL::BaseNotify {
 public:
  explicit PesLog(SPL_TS::TSTransportStream& ts) : transport(&ts) { ts.AddListener(this); }
  void OnNotify(SPL::StreamStateHelper* source) override {
    if (source == static_cast<SPL::StreamStateHelper*>(transport)) {
      if (source->GetStateCode() == static_cast<int32_t>(SPL_TS::E_TransportStreamState::kPacket)) {
        lastPacket = source->GetEvent()->GetPosition();
      }
      if (source->GetStateCode() != static_cast<int32_t>(SPL_TS::E_TransportStreamState::kStreamRegistered)) {
        return;
      }
      auto* stream = dynamic_cast<SPL_TS::TSStreamPID*>(transport->GetCurrentStream());
      if (!stream) return;
      registeredAt[stream->GetPID()] = lastPacket;
      layers[&stream->GetProgramStream()] = {&stream->GetProgramStream(), stream->GetPID()};
      stream->GetProgramStream().AddListener(this);
      return;
    }
    if (const auto layer = layers.find(source); layer != layers.end()) {
      if (source->GetStateCode() != static_cast<int32_t>(SPL_PS::E_ProgramStreamState::kPesPacket)) return;
      const auto* header = source->GetEvent()->As<SPL_PS::PSPesPacket>()->header;
      const uint32_t length = header->GetPacketLength();
      packets[layer->second.second].push_back(
          {header->IsPTSValid() ? std::optional<int64_t>(header->GetPTS()) : std::nullopt, 0, 0,
           length ? std::optional<uint64_t>(length - header->GetHeaderLength()) : std::nullopt});
      if (SPL_PS::PSPESStream* current = layer->second.first->GetCurrentStream()) {
        if (carriers.emplace(current, layer->second.second).second) current->AddListener(this);
      }
      return;
    }
    const auto carrier = carriers.find(source);
    if (carrier == carriers.end()) return;
    auto& list = packets[carrier->second];
    if (list.empty()) return;
    if (source->GetStateCode() == static_cast<int32_t>(SPL_PS::E_PESStreamState::kPayload)) {
      list.back().size += source->GetEvent()->GetSize();
    }
    sized.insert(carrier->second);
  }
  SPL_TS::TSTransportStream* transport;
  std::map<const SPL::StreamStateHelper*, std::pair<SPL_TS::TSProgramStream*, uint16_t>> layers;
  std::map<const SPL::StreamStateHelper*, uint16_t> carriers;
  std::map<uint16_t, std::vector<Pes>> packets;
  std::set<uint16_t> sized;
  int64_t lastPacket = 0;
  std::map<uint16_t, int64_t> registeredAt;  // the packet whose PMT made the PID's stream
};

struct RecordingCase {
  const char* name;
  std::set<uint16_t> supported;
};

TEST(TransportRecordings, SupportedPIDsAndTheirPesPackets) {
  const RecordingCase cases[] = {
      {"dvb_mpeg2_mp2.ts", {0x1000, 0x1001}},
      {"h264_aac.ts", {0x64, 0x65}},
      {"dvb_h264_many_pids.ts", {0x3D, 0x33D, 0x40, 0x41, 0x42, 0x43, 0x44}},
  };
  for (const auto& c : cases) {
    const auto path = vqtest::Recording(c.name);
    if (!path) GTEST_SKIP() << "VELQUARD_RECORDINGS is not set";
    const Bytes file = vqtest::ReadFile(*path);
    const auto plain = PlainReading(file, c.supported);
    size_t compared = 0;
    for (const std::vector<uint32_t>& chunks :
         {std::vector<uint32_t>{1u << 30}, std::vector<uint32_t>{777, 13}}) {
      auto processor = std::make_unique<Processor>();
      processor->GetParser().SetPacketSize(188);
      processor->GetConsumer().SetPacketSize(188);
      PesLog log(processor->GetStream());
      vqtest::FeedInChunks(*processor, file, chunks);
      const auto& pidList = processor->GetStream().GetStreamPIDs();
      EXPECT_EQ(std::set<uint16_t>(pidList.begin(), pidList.end()), c.supported) << c.name;
      for (const auto& [pid, theirs] : plain) {
        const auto& ours = log.packets[pid];
        // A PES packet that starts before the first PMT of the cut has no stream to go to yet.
        ASSERT_LE(ours.size(), theirs.size()) << c.name << " PID " << pid;
        const size_t lead = theirs.size() - ours.size();
        for (size_t i = 0; i < lead; ++i)
          EXPECT_LT(theirs[i].position, log.registeredAt.at(pid))
              << c.name << " PID " << pid << " lead " << lead;
        if (lead < theirs.size()) {
          EXPECT_GT(theirs[lead].position, log.registeredAt.at(pid)) << c.name;
        }
        compared += ours.size();
        for (size_t i = 0; i < ours.size(); ++i) {
          EXPECT_EQ(ours[i].pts, theirs[lead + i].pts) << c.name << " PID " << pid << " #" << i;
        }
      }
    }
    EXPECT_GT(compared, 50u) << c.name;
  }
}

}  // namespace

namespace {

// FFmpeg's own reading of a recording: the PES packets of every stream, by PID. Where a PES_packet_length
// stops short of the next unit start, FFmpeg hands the bytes behind it on as a second packet without PTS
// at the same position; together they are the one PES packet that our layer presents.
std::map<uint16_t, std::vector<vqtest::ProbePacket>> FFmpegReading(const std::string& recording) {
  std::map<int, uint16_t> pidOf;
  std::ifstream streams(vqtest::Media("rec_" + recording + ".streams.csv"));
  for (std::string line; std::getline(streams, line);) {
    const auto comma = line.find(',');
    if (comma == std::string::npos) continue;
    pidOf[std::stoi(line.substr(0, comma))] =
        static_cast<uint16_t>(std::stoul(line.substr(comma + 1), nullptr, 16));
  }
  std::map<uint16_t, std::vector<vqtest::ProbePacket>> out;
  for (auto& p : vqtest::ReadProbePackets(vqtest::Media("rec_" + recording + ".packets.csv"))) {
    auto& list = out[pidOf.at(p.streamIndex)];
    if (!list.empty() && !p.pts && p.pos && list.back().pos == p.pos)
      list.back().size += p.size;
    else
      list.push_back(p);
  }
  return out;
}

// Each PES packet our layers announce carries the PTS and the payload that FFmpeg reads for it, in order,
// from the first packet after the PID's stream was made.
TEST(TransportRecordings, PesPacketsEqualFFmpegsReading) {
  const RecordingCase cases[] = {
      {"dvb_mpeg2_mp2", {0x1000, 0x1001}},
      {"h264_aac", {0x64, 0x65}},
      {"dvb_h264_many_pids", {0x3D, 0x33D, 0x40, 0x41, 0x42, 0x43, 0x44}},
  };
  for (const auto& c : cases) {
    const auto path = vqtest::Recording(std::string(c.name) + ".ts");
    if (!path) GTEST_SKIP() << "VELQUARD_RECORDINGS is not set";
    const Bytes file = vqtest::ReadFile(*path);
    const auto theirs = FFmpegReading(c.name);
    auto processor = std::make_unique<Processor>();
    processor->GetParser().SetPacketSize(188);
    processor->GetConsumer().SetPacketSize(188);
    PesLog log(processor->GetStream());
    vqtest::FeedInChunks(*processor, file, {777, 13});
    const auto plain = PlainReading(file, c.supported);
    size_t compared = 0;
    for (const uint16_t pid : c.supported) {
      const auto& ours = log.packets[pid];
      // A PID of the PMT that carries no PES packet has none in either reading.
      const auto& ref = theirs.count(pid) ? theirs.at(pid) : std::vector<vqtest::ProbePacket>{};
      std::map<int64_t, const Pes*> plainAt;
      if (plain.count(pid))
        for (const Pes& pes : plain.at(pid)) plainAt[pes.position] = &pes;
      size_t j = 0;
      while (j < ref.size() && ref[j].pos.value_or(0) <= log.registeredAt[pid]) ++j;
      EXPECT_EQ(ours.size(), ref.size() - j) << c.name << " PID " << pid;
      for (size_t i = 0; i < ours.size() && j < ref.size(); ++i, ++j) {
        const auto at = plainAt.find(ref[j].pos.value_or(-1));
        ASSERT_NE(at, plainAt.end()) << c.name << " PID " << pid << " #" << i;
        const Pes& expected = *at->second;
        // Where its packet ends at the declared length, FFmpeg passes over what follows up to the next
        // unit start (a recorder's last byte, or the zeros that pad a cut recording). It also keeps
        // repeated packets and the continuations of a unit start that opens no PES packet, and reads a
        // PTS whatever its marker bits. There the plain reading, which keeps and drops what the standard
        // says, is the truth.
        const bool passedOver = ours[i].declared == ref[j].size && ours[i].size > ref[j].size;
        EXPECT_EQ(ours[i].pts, expected.damaged ? expected.pts : ref[j].pts)
            << c.name << " PID " << pid << " #" << i;
        // The first packet's payload went out before the log knew the stream it went to.
        if (i > 0) {
          EXPECT_EQ(ours[i].size, expected.damaged || passedOver ? expected.size : ref[j].size)
              << c.name << " PID " << pid << " #" << i;
        }
        ++compared;
      }
    }
    EXPECT_GT(compared, 30u) << c.name;  // the shortest recording has 40 after its PMT
  }
}

}  // namespace
