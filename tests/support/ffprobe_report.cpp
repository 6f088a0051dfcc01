/*
 * Reads ffprobe's text reports into a map or a packet list; a file that cannot be opened fails the
 * running test, but the reader still returns an empty result.
 */
#include "support/ffprobe_report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vqtest {

std::map<std::string, std::string> ReadKeyValues(const std::filesystem::path& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << "cannot open " << path;
  std::map<std::string, std::string> values;
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    // Splits at the first equals sign, so a value may contain more of them. A repeated key keeps
    // its last value.
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

std::vector<RawPacket> ReadRawPackets(const std::filesystem::path& csv) {
  std::ifstream in(csv);
  EXPECT_TRUE(in.good()) << "cannot open " << csv;
  std::vector<RawPacket> packets;
  std::string line;
  while (std::getline(in, line)) {
    // ffprobe writes size before pos whatever order it was asked for.
    std::stringstream row(line);
    std::string size, pos;
    // Rows lacking either field are skipped; the row 417,1044 becomes position 1044 and size 417.
    if (!std::getline(row, size, ',') || !std::getline(row, pos, ',') || size.empty() || pos.empty())
      continue;
    packets.push_back({std::stoll(pos), static_cast<uint32_t>(std::stoul(size))});
  }
  return packets;
}

}  // namespace vqtest
