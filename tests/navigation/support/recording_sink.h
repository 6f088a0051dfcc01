// A navigation sink that records what the router hands it: every PES packet (position, time), every header
// (kind, unit position, packet position, time) and how often it was reset.
#pragma once

#include <cstdint>
#include <vector>

#include "navigation/collection/nav_collection.h"
#include "navigation/parser/nav_parser_notify.h"

namespace vqtest::nav {

// Each callback of the navigation notify interface becomes a plain value record that a test can
// compare with ==. The stream-unit callbacks funnel through Add into one list in arrival order,
// tagged by kind, and Of filters that list; PES packets and pack headers have lists of their own.
// A reset is only counted, so whatever was recorded before it stays.
struct SeenPes {
  int64_t position;
  int64_t time;
  bool operator==(const SeenPes&) const = default;
};

struct SeenUnit {
  uint32_t kind;
  int64_t unit;
  int64_t packet;
  int64_t time;
  bool operator==(const SeenUnit&) const = default;
};

class RecordingSink : public DMX::NavParserNotify {
 public:
  explicit RecordingSink(const SPL::StreamKey& key) : DMX::NavParserNotify(&key) {}

  // Like every callback here, it copies positions and times only; header pointers are ignored, so
  // no record depends on how long a parsed header lives.
  void OnPesPacket(int64_t position, SPL::RefTime time) override { pes.push_back({position, time}); }
  void OnPackHeader(int64_t position, const SPL_PS::PSPackHeader*) override { packs.push_back(position); }
  // This callback and the GOP one bring no time, so their records take Add's default, TIME_NONE.
  void OnSequenceHeader(int64_t u, int64_t p, const SPL_VES::VESSeqHdr*) override {
    Add(DMX::kUnitMpegSequence, u, p);
  }
  void OnGopHeader(int64_t u, int64_t p, const SPL_VES::VESGop*) override { Add(DMX::kUnitMpegGop, u, p); }
  void OnPictureHeader(int64_t u, int64_t p, const SPL_VES::VESPictureHdr*, SPL::RefTime t) override {
    Add(DMX::kUnitMpegPicture, u, p, t);
  }
  void OnSlice(int64_t u, int64_t p, const SPL_H264::H264HdrSlice*, SPL::RefTime t) override {
    Add(DMX::kUnitH264Slice, u, p, t);
  }
  void OnVideoObjectPlane(int64_t u, int64_t p, const SPL_MPEG4::MPEG4HdrVidObjPlane*,
                          SPL::RefTime t) override {
    Add(DMX::kUnitMpeg4Plane, u, p, t);
  }
  void OnMpegAudioFrame(int64_t u, int64_t p, const SPL_AES::AESHdr*, SPL::RefTime t) override {
    Add(DMX::kUnitMpegAudio, u, p, t);
  }
  void OnAc3Frame(int64_t u, int64_t p, const SPL_AC3::AC3Hdr*, SPL::RefTime t) override {
    Add(DMX::kUnitAc3, u, p, t);
  }
  void OnAacFrame(int64_t u, int64_t p, const SPL_AAC::AACHdr*, SPL::RefTime t) override {
    Add(DMX::kUnitAac, u, p, t);
  }
  void Reset() override { ++resets; }

  // Returns copies in arrival order, empty when no unit of that kind was seen.
  std::vector<SeenUnit> Of(uint32_t kind) const {
    std::vector<SeenUnit> out;
    for (const SeenUnit& u : units)
      if (u.kind == kind) out.push_back(u);
    return out;
  }

  std::vector<int64_t> packs;
  std::vector<SeenPes> pes;
  std::vector<SeenUnit> units;
  int resets = 0;

 private:
  void Add(uint32_t kind, int64_t u, int64_t p, int64_t t = SPL::TIME_NONE) {
    units.push_back({kind, u, p, t});
  }
};

}  // namespace vqtest::nav
