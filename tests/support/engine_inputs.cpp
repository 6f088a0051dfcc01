#include "support/engine_inputs.h"

#include <algorithm>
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
  uint8_t counter = 0;
  for (int i = 0; v < video.size() || a < mpegAudio.size(); ++i) {
    if (v < video.size()) {
      const size_t n = std::min(kVideoPiece, video.size() - v);
      std::optional<uint32_t> pts;
      if (i % 4 == 0) pts = uint32_t(90000 + i * 1800);
      const int64_t position = static_cast<int64_t>(out.file.size());
      AppendPva(out.file, 1, counter++, pts, Bytes(video.begin() + long(v), video.begin() + long(v + n)));
      out.packets.push_back({position, 0, pts ? std::optional<int64_t>(*pts) : std::nullopt});
      v += n;
    }
    if (a < mpegAudio.size()) {
      const size_t n = std::min(kAudioPiece, mpegAudio.size() - a);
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
    if (i % 8 == 0) {
      ts.Sections(0, PatSection(1, {{1, kPmtPid}}));
      ts.Sections(kPmtPid, PmtSection(1, kPid, {}, {{streamType, kPid, esInfo}}));
    }
    const int64_t pts = 90000 + int64_t(i) * 3600;
    out.packets.push_back({int64_t(ts.bytes().size()), 0, pts});
    const Bytes piece(stream.begin() + long(at), stream.begin() + long(std::min(stream.size(), at + kPiece)));
    ts.Pes(kPid, PesPacket(0xFD, pts, piece), uint64_t(pts - 3600));
  }
  out.file = ts.bytes();
  return out;
}

PackedInput PackGopsInTransportStream(const Bytes& video, int64_t gopTicks) {
  constexpr uint16_t kPmtPid = 0x100, kPid = 0x101;
  constexpr uint8_t kSequenceHeader[] = {0, 0, 1, 0xB3};  // ISO/IEC 13818-2, 6.2.2.1
  std::vector<size_t> starts;
  for (auto at = video.begin();
       (at = std::search(at, video.end(), kSequenceHeader, kSequenceHeader + 4)) != video.end(); ++at) {
    starts.push_back(static_cast<size_t>(at - video.begin()));
  }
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
    Bytes payload = {0x20};
    const Bytes unit = Filler(100, static_cast<uint8_t>(i));
    Append(payload, unit);
    Append(*units, unit);
    out.packets.push_back({int64_t(out.file.size()), 2, int64_t(t)});
    AppendPes(out.file, {.streamId = 0xBD, .pts = t}, payload);
  }
  return out;
}

Bytes Vc1ElementaryStream() {
  using namespace vc1;
  Bytes s = SequenceHeader{}.Build();
  Append(s, EntryPoint{}.Build());
  for (int i = 0; i < 40; ++i) {
    Append(s, Frame(i % 8 == 0 ? Ptype::kI : (i % 2 ? Ptype::kB : Ptype::kP), false, 0, 300 + 17 * i));
  }
  return s;
}

}  // namespace vqtest
