// A seek through the whole portable half, checked by FFmpeg: after a seek to the middle of a picture of a
// program stream, the bytes that the video output delivers decode, and among their pictures is the target
// picture, bit for bit as FFmpeg decodes it from the whole input. Natively only: FFmpeg runs beside it.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "navigation/support/nav_driver.h"
#include "support/media.h"

namespace {

using SPL::RefTime;

// The digest of every picture FFmpeg's framemd5 lists, in its order.
std::vector<std::string> Digests(std::istream& in) {
  std::vector<std::string> digests;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto comma = line.rfind(',');
    if (comma == std::string::npos) continue;
    std::string d = line.substr(comma + 1);
    d.erase(0, d.find_first_not_of(' '));
    digests.push_back(d);
  }
  return digests;
}

// FFmpeg's digests of the pictures that the bytes decode to.
std::vector<std::string> DecodedDigests(const std::vector<uint8_t>& bytes, const std::string& name) {
  const auto path =
      std::filesystem::temp_directory_path() / ("vq_" + name + "_" + std::to_string(::getpid()) + ".m2v");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const std::string command = "ffmpeg -v error -f mpegvideo -i '" + path.string() + "' -f framemd5 -";
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
  } else {
    ADD_FAILURE() << "FFmpeg did not run";
  }
  std::filesystem::remove(path);
  std::istringstream in(text);
  return Digests(in);
}

// ffprobe's display times of the stream's pictures, in 100 ns, and their types, in display order.
std::vector<RefTime> ShownTimes(const std::string& name, std::vector<char>* types) {
  std::ifstream in(vqtest::Media(name + ".frames.csv"));
  std::vector<RefTime> times;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const auto comma = line.find(',');
    if (comma == std::string::npos || comma + 1 >= line.size()) continue;
    if (!std::isdigit(static_cast<unsigned char>(line[0]))) {
      if (times.size() < 2) continue;
      times.push_back(2 * times.back() - times[times.size() - 2]);
    } else {
      times.push_back(SPL::PtsToTime(std::stoll(line.substr(0, comma))));
    }
    types->push_back(line[comma + 1]);
  }
  return times;
}

TEST(VideoSeekDecode, TheDeliveredBytesDecodeToTheTargetPicture) {
  for (const char* name : {"videoseek_ps_open.mpg", "videoseek_ps_closed.mpg"}) {
    SCOPED_TRACE(name);
    std::ifstream md5(vqtest::Media(std::string(name) + ".framemd5"));
    const std::vector<std::string> truth = Digests(md5);
    std::vector<char> types;
    const std::vector<RefTime> shown = ShownTimes(name, &types);
    ASSERT_EQ(truth.size(), shown.size());
    ASSERT_GT(shown.size(), 50u);

    vqtest::NavDriver driver;
    vqtest::MemoryByteSource source(vqtest::ReadFile(vqtest::Media(name)));
    ASSERT_EQ(driver.Connect(source), SPL::rc::kOk);
    vqtest::DriverOutput* video = nullptr;
    for (auto& o : driver.Engine().Outputs()) {
      if (o->pinKind >= DMX::OutputPinKind::kVideoMPEG) video = o.get();
    }
    ASSERT_TRUE(video);
    driver.Start();
    for (size_t k = 1; k + 1 < shown.size(); k += 7) {
      SCOPED_TRACE(testing::Message() << "picture " << k);
      ASSERT_EQ(driver.SeekTo(shown[k] - shown[0] + (shown[k + 1] - shown[k]) / 2), SPL::rc::kOk);
      const std::vector<std::string> decoded = DecodedDigests(video->sink.Joined(), "seek");
      ASSERT_FALSE(decoded.empty());
      EXPECT_NE(std::find(decoded.begin(), decoded.end(), truth[k]), decoded.end());
      // The first picture shown is the intra picture that the target needs, the last one at or before it.
      size_t key = 0;
      for (size_t i = 0; i <= k; ++i) {
        if (types[i] == 'I') key = i;
      }
      EXPECT_EQ(decoded.front(), truth[key]);
      // Nothing of the GOP before goes out: the output opens at the GOP's first header, and its first picture
      // takes its own time, counted from the target.
      const auto& bytes = video->sink.Joined();
      ASSERT_GT(bytes.size(), 4u);
      EXPECT_TRUE(bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && (bytes[3] == 0xB3 || bytes[3] == 0xB8));
      for (const vqtest::RecordedRange& r : video->sink.Ranges()) {
        const uint8_t* p = bytes.data() + r.offset;
        if (r.length < 4 || p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0) continue;
        EXPECT_NEAR(r.time, shown[key] - shown[k], 1000);
        break;
      }
    }
  }
}

}  // namespace
#endif
