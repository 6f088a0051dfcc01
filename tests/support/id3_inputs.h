// Raw audio behind ID3v2 tags: FFmpeg's tagged MP3 and ADTS files, and FFmpeg's untagged streams behind
// tags built here (ID3v2.4 with UTF-16 text and a footer; the tags of FFmpeg's MP3 files, pictures and all,
// in front of ADTS; a second tag after the first frame). Each comes with what FFmpeg reads of it: the
// elementary bytes an output must join to and every frame's position, time and duration.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace vqtest {

struct TaggedFrame {
  int64_t position = 0;  // in the tagged input
  double time = 0;       // seconds
  double duration = 0;
};

struct TaggedAudio {
  std::string label;
  bool mpegAudio = false;  // MP3; else ADTS
  Bytes bytes;
  uint32_t tagSize = 0;  // the leading tag, footer included
  Bytes elementary;
  std::vector<TaggedFrame> frames;
  // FFmpeg's duration of the stream: from the first frame's time to the end of the last.
  double Duration() const { return frames.back().time + frames.back().duration - frames.front().time; }
};

// An ID3v2 tag (ID3v2.4.0 structure, 3.1 and 4.2) of major version 3 or 4 holding a TIT2 frame with title in
// UTF-16 behind its byte-order mark FF FE (text encoding 1), and for version 4 a footer when asked.
Bytes Id3v2Tag(uint8_t version, const std::u16string& title, bool footer);

// The labels of the inputs, MP3 first ("mp3_..."), then ADTS ("adts_...").
const std::vector<std::string>& TaggedAudioLabels();
TaggedAudio MakeTaggedAudio(const std::string& label);

}  // namespace vqtest
