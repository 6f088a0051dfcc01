#include "support/id3_inputs.h"

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

#include "support/media.h"

namespace vqtest {
namespace {

// The tag's length as its header gives it: a syncsafe size of what follows the ten header bytes.
uint32_t TagLength(const Bytes& file) {
  if (file.size() < 10 || file[0] != 'I' || file[1] != 'D' || file[2] != '3') return 0;
  return 10 + (uint32_t(file[6]) << 21 | uint32_t(file[7]) << 14 | uint32_t(file[8]) << 7 | file[9]);
}

void PutSyncsafe(Bytes& out, uint32_t n) {
  Append(out, {uint8_t(n >> 21 & 0x7F), uint8_t(n >> 14 & 0x7F), uint8_t(n >> 7 & 0x7F), uint8_t(n & 0x7F)});
}

// ffprobe's frames of a medium (stream, time, duration, position), moved from the medium's own positions:
// every frame at or after `from` lies `by` bytes later.
std::vector<TaggedFrame> FramesOf(const std::string& medium, int64_t from = 0, int64_t by = 0) {
  std::ifstream in(Media(medium + ".times.csv"));
  std::vector<TaggedFrame> frames;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
    if (f.size() < 4 || f[1] == "N/A" || f[3] == "N/A") continue;
    TaggedFrame frame{std::stoll(f[3]), std::stod(f[1]), std::stod(f[2])};
    if (frame.position >= from) frame.position += by;
    frames.push_back(frame);
  }
  return frames;
}

// An FFmpeg file as it is.
TaggedAudio AsMade(const std::string& medium, bool mpegAudio) {
  TaggedAudio a;
  a.mpegAudio = mpegAudio;
  a.bytes = ReadFile(Media(medium + (mpegAudio ? ".mp3" : ".aac")));
  a.tagSize = TagLength(a.bytes);
  a.elementary = ReadFile(Media(medium + ".0.es"));
  a.frames = FramesOf(medium + (mpegAudio ? ".mp3" : ".aac"));
  return a;
}

// FFmpeg's untagged stream behind tag.
TaggedAudio Behind(const Bytes& tag, bool mpegAudio) {
  TaggedAudio a;
  a.mpegAudio = mpegAudio;
  // The MP3 frames are those of the file with the UTF-16 title, which FFmpeg read behind its own tag.
  const std::string medium = mpegAudio ? "id3_v23_utf16" : "id3_plain";
  a.elementary = ReadFile(Media(medium + ".0.es"));
  a.bytes = Concat({tag, a.elementary});
  a.tagSize = uint32_t(tag.size());
  const int64_t own = mpegAudio ? TagLength(ReadFile(Media(medium + ".mp3"))) : 0;
  a.frames = FramesOf(medium + (mpegAudio ? ".mp3" : ".aac"), 0, a.tagSize - own);
  return a;
}

Bytes TagOf(const std::string& file) {
  const Bytes bytes = ReadFile(Media(file));
  return Bytes(bytes.begin(), bytes.begin() + TagLength(bytes));
}

// ADTS behind FFmpeg's ID3v2.4 header, with a second tag (the UTF-16 one of the MP3 file) after its first
// frame, as streaming recorders insert timed metadata. The second tag stays where it is in the output.
TaggedAudio SecondTagAfterFirstFrame() {
  const Bytes first = TagOf("id3_v24.aac");
  const Bytes second = TagOf("id3_v23_utf16.mp3");
  const Bytes stream = ReadFile(Media("id3_plain.0.es"));
  const uint32_t frame = (uint32_t(stream[3] & 3) << 11) | (uint32_t(stream[4]) << 3) | (stream[5] >> 5);
  TaggedAudio a;
  a.bytes = Concat({first, Bytes(stream.begin(), stream.begin() + frame), second,
                    Bytes(stream.begin() + frame, stream.end())});
  a.tagSize = uint32_t(first.size());
  a.elementary = Bytes(a.bytes.begin() + a.tagSize, a.bytes.end());
  a.frames = FramesOf("id3_plain.aac", 0, int64_t(first.size()));
  for (TaggedFrame& f : a.frames) {
    if (f.position >= int64_t(first.size() + frame)) f.position += int64_t(second.size());
  }
  return a;
}

const std::u16string kTitle = u"\u0417\u0432\u0443\u043a";  // a Cyrillic word: no Latin-1 encoding holds it

const std::map<std::string, std::function<TaggedAudio()>>& Makers() {
  static const std::map<std::string, std::function<TaggedAudio()>> makers = {
      {"mp3_v23_utf16", [] { return AsMade("id3_v23_utf16", true); }},
      {"mp3_v23_pic100k", [] { return AsMade("id3_v23_pic100k", true); }},
      {"mp3_v24_pic400k", [] { return AsMade("id3_v24_pic400k", true); }},
      {"mp3_v24_utf16_footer", [] { return Behind(Id3v2Tag(4, kTitle, true), true); }},
      {"adts_v24", [] { return AsMade("id3_v24", false); }},
      {"adts_v23_utf16", [] { return Behind(TagOf("id3_v23_utf16.mp3"), false); }},
      {"adts_v23_pic100k", [] { return Behind(TagOf("id3_v23_pic100k.mp3"), false); }},
      {"adts_v24_pic400k", [] { return Behind(TagOf("id3_v24_pic400k.mp3"), false); }},
      {"adts_v24_utf16_footer", [] { return Behind(Id3v2Tag(4, kTitle, true), false); }},
      {"adts_second_tag", SecondTagAfterFirstFrame},
  };
  return makers;
}

}  // namespace

Bytes Id3v2Tag(uint8_t version, const std::u16string& title, bool footer) {
  Bytes text = {1, 0xFF, 0xFE};  // UTF-16 with its byte-order mark, little-endian
  for (const char16_t c : title) Append(text, {uint8_t(c & 0xFF), uint8_t(c >> 8)});
  Append(text, {0, 0});
  Bytes frame = {'T', 'I', 'T', '2'};
  if (version >= 4) {
    PutSyncsafe(frame, uint32_t(text.size()));
  } else {
    const uint32_t n = uint32_t(text.size());
    Append(frame, {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
  }
  Append(frame, {0, 0});
  Append(frame, text);
  const bool withFooter = footer && version >= 4;
  const uint8_t flags = withFooter ? 0x10 : 0;
  Bytes tag = {'I', 'D', '3', version, 0, flags};
  PutSyncsafe(tag, uint32_t(frame.size()));
  Append(tag, frame);
  if (withFooter) {
    Append(tag, {'3', 'D', 'I', version, 0, flags});
    PutSyncsafe(tag, uint32_t(frame.size()));
  }
  return tag;
}

const std::vector<std::string>& TaggedAudioLabels() {
  static const std::vector<std::string> labels = {
      "mp3_v23_utf16",  "mp3_v23_pic100k",  "mp3_v24_pic400k",  "mp3_v24_utf16_footer",  "adts_v24",
      "adts_v23_utf16", "adts_v23_pic100k", "adts_v24_pic400k", "adts_v24_utf16_footer", "adts_second_tag"};
  return labels;
}

TaggedAudio MakeTaggedAudio(const std::string& label) {
  const auto it = Makers().find(label);
  if (it == Makers().end()) throw std::invalid_argument("no tagged input " + label);
  TaggedAudio a = it->second();
  a.label = label;
  return a;
}

}  // namespace vqtest
