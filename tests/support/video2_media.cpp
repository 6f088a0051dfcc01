/*
 * Parses one line of probe output into the facts a test compares against.
 */
#include "support/video2_media.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace vqtest::video2 {

VideoFacts ReadVideoFacts(const std::filesystem::path& csv) {
  std::ifstream in(csv);
  std::string line;
  std::getline(in, line);
  VideoFacts facts;
  unsigned width = 0, height = 0, num = 0, den = 0, count = 0;
  // A missing file leaves the line empty and fails here too; the test is marked failed but
  // continues with zeroed facts.
  if (std::sscanf(line.c_str(), "%u,%u,%u/%u,%u", &width, &height, &num, &den, &count) != 5 || num == 0) {
    ADD_FAILURE() << "unreadable ffprobe row in " << csv << ": " << line;
    return facts;
  }
  facts.width = width;
  facts.height = height;
  // The product needs 64 bits: 30000/1001 gives 10010000000 / 30000 = 333666.
  facts.frameDuration = uint32_t(uint64_t(10'000'000) * den / num);
  facts.pictures = count;
  return facts;
}

}  // namespace vqtest::video2
