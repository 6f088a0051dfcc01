// What the navigation parser remembers of one stream's recent packets: where its transport packets that
// start a payload unit and its PES (system-stream, PVA) packets began, and the time each PES packet carried
// until a unit took it. The lists are short and bounded, so every lookup is a walk from the newest end,
// where the packet that encloses a unit almost always sits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "stream_parsing/core/media_time.h"

namespace DMX {

class NavParserPacketState {
 public:
  // A list that reaches this many entries is cut back to the newest kKeptEntries.
  static constexpr size_t kMaxEntries = 200;
  static constexpr size_t kKeptEntries = 100;

  struct PesEntry {
    int64_t position;
    SPL::RefTime time;  // TIME_NONE when the packet had none or a unit took it
  };

  // The lists grow with use: a transport stream makes a state for every PID it meets, and most of them
  // never record a PES packet.
  NavParserPacketState() = default;
  virtual ~NavParserPacketState() = default;

  // Append at the newest end; false when no memory could be had (nothing is recorded).
  bool AddPacket(int64_t position);
  virtual bool AddPesPacket(int64_t position, SPL::RefTime time);
  void Clear();

  // 0 when an entry at or before position was found, 1 when not (*out is then position itself).
  uint32_t FindPacket(int64_t position, int64_t* out) const;
  uint32_t FindPesPacket(int64_t position, int64_t* out) const;
  // The enclosing PES packet and its time, which it hands out once. When the enclosing packet's time is
  // gone, the newest older packet that still holds one gives it (a PTS whose packet started no unit
  // belongs to the next unit). Without an enclosing packet: 1, time TIME_NONE and the oldest packet's
  // position (the given one when the list is empty).
  uint32_t FindPesTime(int64_t position, int64_t* outPosition, SPL::RefTime* outTime);

  const std::vector<int64_t>& Packets() const { return packets_; }
  const std::vector<PesEntry>& PesPackets() const { return pesPackets_; }

 protected:
  bool RecordPes(int64_t position, SPL::RefTime time);

 private:
  template <class T>
  static bool Append(std::vector<T>& list, const T& value);

  std::vector<int64_t> packets_;
  std::vector<PesEntry> pesPackets_;
};

}  // namespace DMX
