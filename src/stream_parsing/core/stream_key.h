// The identity of one elementary stream: program and PES stream_id (with the DVD sub-stream byte) in program,
// system and PVA streams, program and PID in transport streams. A plain value, copied wherever streams are
// stored or looked up (container maps, the engine's registry, pins, navigation).
#pragma once

#include <cstdint>

namespace SPL {

struct StreamKey {
  uint32_t program = 0;
  uint8_t stream_id = 0;      // PES stream_id (ISO/IEC 13818-1, 2.4.3.7); 0 in transport-stream keys
  uint8_t sub_stream_id = 0;  // first payload byte of private_stream_1; 0 when there is none
  uint32_t PID = 0;           // transport-stream PID, 13 bits used
  uint8_t byPid = 0;          // set for transport-stream keys, which are identified by PID alone

  // The longest text of Format ("Prog -2147483648, SID 255, SubSID 255") and its terminating zero.
  static constexpr uint32_t kFormatSize = 38;

  StreamKey() = default;
  StreamKey(uint32_t program, uint8_t streamId, uint8_t subStreamId, uint32_t pid, uint8_t byPid) {
    Set(program, streamId, subStreamId, pid, byPid);
  }

  void Clear() { *this = StreamKey(); }
  void Set(uint32_t program, uint8_t streamId, uint8_t subStreamId, uint32_t pid, uint8_t byPid);

  // Only this key's byPid chooses the rule: one map never mixes the two kinds of key.
  bool operator<(const StreamKey& right) const;
  bool operator==(const StreamKey& right) const;

  // Writes "Prog %d, PID %d", "Prog %d, SID %d, SubSID %d" or "Prog %d, SID %d"; buffer holds kFormatSize.
  static void Format(const StreamKey& key, char* buffer);

  // Classification by stream_id and sub-stream byte (ISO/IEC 13818-1 table 2-22; DVD sub-stream ranges).
  static constexpr bool IsVideoId(uint8_t id) { return id >= 0xE0 && id <= 0xEF; }
  static constexpr bool IsMpegAudioId(uint8_t id) { return id >= 0xC0 && id <= 0xDF; }
  static constexpr bool IsPrivateStream1(uint8_t id) { return id == 0xBD; }
  static constexpr bool IsPrivateStream2(uint8_t id) { return id == 0xBF; }
  static constexpr bool IsPadding(uint8_t id) { return id == 0xBE; }
  static constexpr bool IsAC3SubStream(uint8_t sub) { return sub >= 0x80 && sub <= 0x9F; }
  static constexpr bool IsLPCMSubStream(uint8_t sub) { return sub >= 0xA0 && sub <= 0xBF; }
  static constexpr bool IsSubpictureSubStream(uint8_t sub) { return sub >= 0x20 && sub <= 0x3F; }

  static constexpr bool IsVideo(const StreamKey& k) { return IsVideoId(k.stream_id); }
  static constexpr bool IsMpegAudio(const StreamKey& k) { return IsMpegAudioId(k.stream_id); }
  static constexpr bool IsPrivateStream1(const StreamKey& k) { return IsPrivateStream1(k.stream_id); }
  static constexpr bool IsPrivateStream2(const StreamKey& k) { return IsPrivateStream2(k.stream_id); }
  static constexpr bool IsPadding(const StreamKey& k) { return IsPadding(k.stream_id); }
  static constexpr bool IsAC3(const StreamKey& k) {
    return IsPrivateStream1(k.stream_id) && IsAC3SubStream(k.sub_stream_id);
  }
  static constexpr bool IsLPCM(const StreamKey& k) {
    return IsPrivateStream1(k.stream_id) && IsLPCMSubStream(k.sub_stream_id);
  }
  static constexpr bool IsSubpicture(const StreamKey& k) {
    return IsPrivateStream1(k.stream_id) && IsSubpictureSubStream(k.sub_stream_id);
  }
  static constexpr bool IsAudio(const StreamKey& k) { return IsMpegAudio(k) || IsAC3(k) || IsLPCM(k); }
};

// Bits needed to code the values 0 .. n-1, at least 1 (the width of slice_group_id, ISO/IEC 14496-10,
// 7.4.2.2).
constexpr uint32_t BitWidth(uint32_t n) {
  uint32_t k = 1;
  while (k < 32 && (uint64_t{1} << k) < n) ++k;
  return k;
}

}  // namespace SPL
