/*
 * Finds test files through environment variables and reads them as raw bytes or as parsed ffprobe
 * rows. Trouble with a path, a file or a short row is reported as a non-fatal gtest failure, so
 * the functions still return and the caller goes on with a missing path or fewer data.
 */
#include "support/media.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vqtest {
namespace {

std::optional<int64_t> ParseOptional(const std::string& field) {
  // An absent value must not reach stoll, which throws on text without a number.
  if (field.empty() || field == "N/A") return std::nullopt;
  return std::stoll(field);
}

}  // namespace

std::string TestName(std::string_view label) {
  std::string name(label);
  for (char& ch : name) {
    // The cast matters: isalnum is undefined for a negative char. Labels that differ only in
    // punctuation collide, as "a-b" and "a.b" both become "a_b".
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

std::filesystem::path Media(std::string_view name) {
  const char* dir = std::getenv("VELQUARD_MEDIA");
  std::filesystem::path path = std::filesystem::path(dir ? dir : "build/media") / name;
  EXPECT_TRUE(std::filesystem::exists(path)) << "test medium missing: " << path;
  return path;
}

std::optional<std::filesystem::path> Recording(std::string_view name) {
  const char* dir = std::getenv("VELQUARD_RECORDINGS");
  // An empty value counts as unset too.
  if (!dir || !*dir) return std::nullopt;
  std::filesystem::path path = std::filesystem::path(dir) / name;
  EXPECT_TRUE(std::filesystem::exists(path)) << "recording missing: " << path;
  return path;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot open " << path;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<ProbePacket> ReadProbePackets(const std::filesystem::path& csv) {
  std::ifstream in(csv);
  EXPECT_TRUE(in.good()) << "cannot open " << csv;
  std::vector<ProbePacket> packets;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::stringstream row(line);
    std::string field;
    while (std::getline(row, field, ',')) fields.push_back(field);
    // getline yields nothing after a final comma, so "video,0,N/A,N/A,188," splits into five
    // fields. The empty sixth added here keeps the row and leaves pos without a value.
    if (line.back() == ',') fields.emplace_back();
    if (fields.size() < 6) {
      ADD_FAILURE() << "short ffprobe row: " << line;
      continue;
    }
    ProbePacket p;
    p.codecType = fields[0];
    p.streamIndex = std::stoi(fields[1]);
    p.pts = ParseOptional(fields[2]);
    p.dts = ParseOptional(fields[3]);
    p.size = static_cast<uint32_t>(std::stoul(fields[4]));
    p.pos = ParseOptional(fields[5]);
    packets.push_back(std::move(p));
  }
  return packets;
}

}  // namespace vqtest
