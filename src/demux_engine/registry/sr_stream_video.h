// The registry entries of video outputs, one per syntax. Each keeps the header records its output was
// created from (the video cutters and navigation read them), gives its frame duration and checks its rate
// against the timestamps. Created by the output's creator, owned by the registry.
#pragma once

#include "demux_engine/registry/sr_stream.h"
#include "stream_parsing/h263/h263_stream_descriptor.h"
#include "stream_parsing/h264/h264_stream_descriptor.h"
#include "stream_parsing/mpeg4_video/mpeg4_stream_descriptor.h"
#include "stream_parsing/mpeg_video/ves_stream_detector.h"
#include "stream_parsing/vc1/vc1_hdr_entry_point.h"
#include "stream_parsing/vc1/vc1_hdr_sequence_layer.h"

namespace SPL_VES {
class VESGop;
}

namespace DMX {

inline constexpr uint32_t kDefaultVideoFrameDuration = 333'333;

// MPEG-1/2 video (ISO/IEC 11172-2, 13818-2).
class SRStreamVES : public SRStream {
 public:
  SRStreamVES(const SPL::StreamKey* key, uint32_t declaredRate, uint32_t frameDuration,
              const SPL_VES::VESStreamDetector& detector);
  void UpdateRate(int64_t totalBytes, uint32_t initMode) override;
  uint32_t GetFrameDuration() const override { return FrameDuration; }
  SREntryClass GetEntryClass() const override { return SREntryClass::kVES; }
  bool ProgressiveSequence() const { return Detector.sequenceExtension.progressive_sequence != 0; }
  // The time of a GOP header's time code on the stream's time line, by the detected sequence
  // (VESSeqHdr::FromTimeCodeClock); pictures counted at FrameDuration when no sequence header was detected.
  SPL::RefTime TimeOfGop(const SPL_VES::VESGop& gop) const;
  // The duration of a picture on the time codes' clock, and a time on that clock on the stream's time line.
  uint32_t TimeCodeFrameDuration() const;
  SPL::RefTime FromTimeCodeClock(SPL::RefTime timeCodeTime) const;

  // Set by navigation's analysis.
  bool HasIntraPictures = false;
  bool HasGopHeaders = false;
  uint32_t FrameDuration = kDefaultVideoFrameDuration;
  SPL::RefTime GopTimeBase = SPL::TIME_NONE;  // time of the first GOP header's time code (TimeOfGop)
  SPL::RefTime GopEndTime = SPL::TIME_NONE;   // time reached by the last GOP
  SPL_VES::VESStreamDetector Detector;

 protected:
  bool HasSpecialCalculator() const override { return true; }

 private:
  struct Evidence;
  RateResult SettleSubstitute(const Evidence& e) const;
  RateResult SimpleMode(const Evidence& e) const;
  RateResult NormalModeElementary(const Evidence& e) const;
  RateResult NormalModeContainer(const Evidence& e) const;
};

// H.264 (ITU-T H.264).
class SRStreamH264 : public SRStream {
 public:
  SRStreamH264(const SPL::StreamKey* key, uint32_t declaredRate,
               const SPL_H264::H264StreamDescriptor& descriptor);
  void UpdateRate(int64_t totalBytes, uint32_t initMode) override;
  uint32_t GetFrameDuration() const override {
    return SPL_H264::H264HdrSeqParSet::GetFrameDuration(Descriptor.sps);
  }
  SREntryClass GetEntryClass() const override { return SREntryClass::kH264; }

  bool HasIntraPictures = false;  // an I or SI slice was seen
  SPL_H264::H264StreamDescriptor Descriptor;

 protected:
  bool HasSpecialCalculator() const override { return true; }
};

// MPEG-4 Part 2 video (ISO/IEC 14496-2).
class SRStreamMPEG4 : public SRStream {
 public:
  SRStreamMPEG4(const SPL::StreamKey* key, uint32_t declaredRate,
                const SPL_MPEG4::MPEG4StreamDescriptor& descriptor);
  void UpdateRate(int64_t totalBytes, uint32_t) override { UpdateRateFromTimestamps(totalBytes); }
  uint32_t GetFrameDuration() const override { return FrameDuration; }
  SREntryClass GetEntryClass() const override { return SREntryClass::kMPEG4; }

  SPL_MPEG4::MPEG4StreamDescriptor Descriptor;
  uint32_t FrameDuration = kDefaultVideoFrameDuration;
};

// H.263 (ITU-T H.263).
class SRStreamH263 : public SRStream {
 public:
  SRStreamH263(const SPL::StreamKey* key, uint32_t declaredRate,
               const SPL_H263::H263StreamDescriptor& descriptor);
  void UpdateRate(int64_t totalBytes, uint32_t) override { UpdateRateFromTimestamps(totalBytes); }
  uint32_t GetFrameDuration() const override { return Descriptor.picture.GetFrameDuration(); }
  SREntryClass GetEntryClass() const override { return SREntryClass::kH263; }

  SPL_H263::H263StreamDescriptor Descriptor;
};

// VC-1 (SMPTE 421M). The creator copies the sequence layer and the entry point in after construction.
class SRStreamVC1 : public SRStream {
 public:
  SRStreamVC1(const SPL::StreamKey* key, uint32_t declaredRate, uint32_t frameDuration);
  void UpdateRate(int64_t totalBytes, uint32_t) override { UpdateRateFromTimestamps(totalBytes); }
  // The kept sequence layer's, or the one given at creation while none is kept.
  uint32_t GetFrameDuration() const override {
    return SequenceLayer.IsValid() ? SequenceLayer.GetFrameDuration() : FrameDuration;
  }
  SREntryClass GetEntryClass() const override { return SREntryClass::kVC1; }

  uint32_t FrameDuration;
  SPL_VC1::VC1HdrSequenceLayer SequenceLayer;
  SPL_VC1::VC1HdrEntryPoint EntryPoint;

 protected:
  bool HasSpecialCalculator() const override { return true; }
};

}  // namespace DMX
