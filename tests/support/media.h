// Test media: the files that FFmpeg makes from tests/media/recipes/ (under $VELQUARD_MEDIA) and the real
// recordings (under $VELQUARD_RECORDINGS, when set), with FFmpeg's own reading of their packets as the truth
// that tests compare against.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vqtest {

// The path of a generated medium. A missing one fails the calling test: media are part of the build.
std::filesystem::path Media(std::string_view name);

// The path of a real recording, or nothing when $VELQUARD_RECORDINGS is not set.
std::optional<std::filesystem::path> Recording(std::string_view name);

std::vector<uint8_t> ReadFile(const std::filesystem::path& path);

// A parameterised test's name from a file name or label: every character a test name cannot hold becomes '_'.
std::string TestName(std::string_view label);

// One row of `ffprobe -fflags +noparse+nofillin -show_entries packet=codec_type,stream_index,pts,dts,size,pos
// -of csv=p=0`: with the parsers off, one row per PES packet (or transport-stream PES), as the container
// holds it.
struct ProbePacket {
  std::string codecType;  // "video", "audio", "subtitle", "data"
  int streamIndex = -1;
  std::optional<int64_t> pts;  // in the stream's time base (90 kHz for MPEG containers)
  std::optional<int64_t> dts;
  uint32_t size = 0;
  std::optional<int64_t> pos;
};
std::vector<ProbePacket> ReadProbePackets(const std::filesystem::path& csv);

}  // namespace vqtest
