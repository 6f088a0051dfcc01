// The filter's plain settings block. The configuration object keeps two of them: the edited block that the
// parameters are bound to and the effective block that the engine and the navigation read. Commits copy the
// edited block into the effective one while the streaming thread may be reading it, so the 64-bit fields are
// written and read as single atomic values (a plain 64-bit copy tears on 32-bit x86).
#pragma once

#include <atomic>
#include <cstdint>

#include "stream_parsing/core/media_time.h"

namespace DMX {

// The detected input format; also the labels of the "Stream type" parameter.
enum _eStreamType : uint32_t {
  ST_UNKNOWN = 0,
  ST_SYSTEM = 1,
  ST_PROGRAM = 2,
  ST_TRANSPORT = 3,
  ST_MPEG2_VIDEO = 4,
  ST_PVA = 5,
  ST_MPEG2_AUDIO = 6,
  ST_AC3 = 7,
  ST_H264_VIDEO = 8,
  ST_MPEG4_VIDEO = 9,
  ST_VC1_VIDEO = 10,
  ST_H263_VIDEO = 11,
  ST_MP4 = 12,
  ST_AAC = 13,
  ST_MPEG1_VIDEO = 14,
  ST_MPEG1_AUDIO = 15,
  ST_DIV3_VIDEO = 16,
  ST_DIV4_VIDEO = 17,
  ST_DIV5_VIDEO = 18,
  ST_PELLOMAR_H264 = 19,
  ST_PCM_AUDIO = 20,
  ST_DVD_SUBPICTURES = 21,
};
inline constexpr uint32_t kStreamTypeCount = 22;

// The labels of _eStreamType, indexed by value.
inline constexpr const char* kStreamTypeNames[kStreamTypeCount] = {"UNKNOWN",          "SYSTEM",
                                                                   "PROGRAM",          "TRANSPORT",
                                                                   "MPEG2 Video only", "PVA",
                                                                   "MPEG2 Audio",      "AC3",
                                                                   "H264 Video only",  "MPEG4 Video only",
                                                                   "VC1 Video only",   "H263 Video only",
                                                                   "MP4 stream",       "AAC",
                                                                   "MPEG1 Video only", "MPEG1 Audio",
                                                                   "DIV3 Video only",  "DIV4 Video only",
                                                                   "DIV5 Video only",  "Pellomar H264",
                                                                   "PCM audio",        "DVD Subpictures"};

// Connect-time analysis mode.
enum EInitMode : uint32_t { IM_NORMAL = 0, IM_SIMPLE = 1 };

// Reads a 64-bit setting that another thread may be committing.
inline int64_t LoadSetting(const int64_t& field) {
  return std::atomic_ref<int64_t>(const_cast<int64_t&>(field)).load(std::memory_order_relaxed);
}
inline void StoreSetting(int64_t& field, int64_t value) {
  std::atomic_ref<int64_t>(field).store(value, std::memory_order_relaxed);
}

struct EConfig {
  static constexpr uint32_t kDefaultInitDataLength = 0x400000;
  static constexpr int64_t kDefaultPTSJumpThreshold = 15'000'000;

  _eStreamType StreamType = ST_UNKNOWN;
  bool SubpictureSupport = false;
  EInitMode InitMode = IM_NORMAL;
  uint32_t InitDataLength = kDefaultInitDataLength;
  bool DisableNavigation = false;
  bool AlwaysPTSNavigation = false;
  bool DisableNavigationScan = false;
  bool DisableNavigationInitScan = false;
  alignas(8) int64_t ExternalSpecifiedDuration = SPL::TIME_NONE;
  alignas(8) int64_t PTSJumpThreshold = kDefaultPTSJumpThreshold;
  alignas(8) int64_t BaseTime = SPL::TIME_NONE;

  void SetToDefaults() { CopyFrom(EConfig{}); }

  // Copies every field, the 64-bit ones as single atomic stores.
  void CopyFrom(const EConfig& other) {
    StreamType = other.StreamType;
    SubpictureSupport = other.SubpictureSupport;
    InitMode = other.InitMode;
    InitDataLength = other.InitDataLength;
    DisableNavigation = other.DisableNavigation;
    AlwaysPTSNavigation = other.AlwaysPTSNavigation;
    DisableNavigationScan = other.DisableNavigationScan;
    DisableNavigationInitScan = other.DisableNavigationInitScan;
    StoreSetting(ExternalSpecifiedDuration, LoadSetting(other.ExternalSpecifiedDuration));
    StoreSetting(PTSJumpThreshold, LoadSetting(other.PTSJumpThreshold));
    StoreSetting(BaseTime, LoadSetting(other.BaseTime));
  }

  // True when a setting that the user controls differs; the engine's reports (stream type, base time) do not
  // count.
  bool DiffersFrom(const EConfig& o) const {
    return DisableNavigation != o.DisableNavigation || SubpictureSupport != o.SubpictureSupport ||
           InitMode != o.InitMode || InitDataLength != o.InitDataLength ||
           AlwaysPTSNavigation != o.AlwaysPTSNavigation || DisableNavigationScan != o.DisableNavigationScan ||
           DisableNavigationInitScan != o.DisableNavigationInitScan ||
           ExternalSpecifiedDuration != o.ExternalSpecifiedDuration || PTSJumpThreshold != o.PTSJumpThreshold;
  }
};

}  // namespace DMX
