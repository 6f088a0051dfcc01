// Readers of the reports that FFmpeg's prober writes beside the test media: the key=value stream report and
// the packet table of a raw stream, the outside truth that the parsers are compared with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vqtest {

// `ffprobe -show_entries stream=... -of default=nw=1`: key=value lines.
std::map<std::string, std::string> ReadKeyValues(const std::filesystem::path& path);
// `ffprobe -show_entries packet=pos,size -of csv=p=0` of a raw stream: (position, size) per packet.
struct RawPacket {
  int64_t pos = 0;
  uint32_t size = 0;
};
std::vector<RawPacket> ReadRawPackets(const std::filesystem::path& csv);

}  // namespace vqtest
