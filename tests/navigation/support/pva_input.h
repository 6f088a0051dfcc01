// A PVA file packed from FFmpeg's elementary streams (FFmpeg writes no PVA): video in pieces of 1500 bytes
// with a header PTS on every fourth, audio as one PES packet with a PTS per three MPEG audio frames; with
// the position and time of every packet it packs, the truth the navigation tests compare with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "stream_parsing/core/media_time.h"
#include "support/bytes.h"
#include "support/media.h"
#include "support/ps_builders.h"

namespace vqtest::nav {

struct PvaPacket {
  int64_t position;
  int64_t time;  // 100 ns, TIME_NONE when the packet has none
  bool operator==(const PvaPacket&) const = default;
};

struct PvaInput {
  vqtest::Bytes file;
  std::vector<PvaPacket> video, audio;
};

inline PvaInput BuildPva() {
  const vqtest::Bytes video = vqtest::ReadFile(vqtest::Media("pva_video.m2v"));
  const vqtest::Bytes audio = vqtest::ReadFile(vqtest::Media("pva_audio.mp2"));
  constexpr size_t kVideoPiece = 1500;
  constexpr size_t kAudioPiece = 3 * 384;  // 128 kbit/s at 48 kHz: 384-byte frames of 1152 samples
  PvaInput out;
  size_t v = 0, a = 0;
  uint8_t counter = 0;
  for (int i = 0; v < video.size() || a < audio.size(); ++i) {
    if (v < video.size()) {
      const size_t n = std::min(kVideoPiece, video.size() - v);
      std::optional<uint32_t> pts;
      if (i % 4 == 0) pts = uint32_t(90000 + i * 1800);
      out.video.push_back({int64_t(out.file.size()), pts ? SPL::PtsToTime(*pts) : SPL::TIME_NONE});
      vqtest::AppendPva(out.file, 1, counter++, pts,
                        vqtest::Bytes(video.begin() + long(v), video.begin() + long(v + n)));
      v += n;
    }
    if (a < audio.size()) {
      const size_t n = std::min(kAudioPiece, audio.size() - a);
      const int64_t pts = 90000 + int64_t(a / kAudioPiece) * 6480;
      vqtest::Bytes pes;
      vqtest::AppendPes(pes, {.streamId = 0xC0, .pts = uint64_t(pts)},
                        vqtest::Bytes(audio.begin() + long(a), audio.begin() + long(a + n)));
      out.audio.push_back({int64_t(out.file.size()), SPL::PtsToTime(pts)});
      vqtest::AppendPva(out.file, 2, counter++, std::nullopt, pes);
      a += n;
    }
  }
  return out;
}

}  // namespace vqtest::nav
