// ffprobe's reading of a raw video elementary stream (the .probe.csv recipes of video2.tsv): picture size,
// frame duration and the number of pictures it decoded.
#pragma once

#include <cstdint>
#include <filesystem>

namespace vqtest::video2 {

struct VideoFacts {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t frameDuration = 0;  // 100-ns units, truncated
  uint32_t pictures = 0;
};

// Reads "width,height,num/den,count" as `ffprobe -count_frames -show_entries
// stream=width,height,r_frame_rate,nb_read_frames -of csv=p=0` writes it.
VideoFacts ReadVideoFacts(const std::filesystem::path& csv);

}  // namespace vqtest::video2
