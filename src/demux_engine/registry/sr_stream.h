// The registry entry of one output stream: its key and kind, what the connect-time analysis found (times and
// rates), and the seek result that navigation stores for it. Created by the output's creator, owned by its
// SRProgram once the registry takes it; its navigation objects live in an SRNavigation that it owns.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "demux_engine/registry/naw_seek_position.h"
#include "demux_engine/registry/rate_check.h"
#include "demux_engine/registry/sr_navigation.h"
#include "stream_parsing/core/media_time.h"
#include "stream_parsing/core/stream_key.h"

namespace DMX {

class SRProgram;
class SRRoot;

// An entry's syntax, as an _eStreamType value.
enum SRStreamKind : uint32_t {
  SK_NONE = 0,
  SK_PES = 6,  // audio and other PES payloads
  SK_MPEG_VIDEO = 4,
  SK_H264 = 8,
  SK_MPEG4 = 9,  // MPEG-4 Part 2 and H.263
  SK_VC1 = 10,
};

class SRStream {
 public:
  SRStream(const SPL::StreamKey* key, uint32_t kind);
  virtual ~SRStream();
  SRStream(const SRStream&) = delete;
  SRStream& operator=(const SRStream&) = delete;

  // The rate check: settles the registry's bit rate and duration from this entry. initMode is EInitMode.
  virtual void UpdateRate(int64_t totalBytes, uint32_t initMode);
  // 100-ns units; 0 for entries that are not video.
  virtual uint32_t GetFrameDuration() const = 0;
  virtual SREntryClass GetEntryClass() const = 0;

  // The navigation objects; null until navigation has been attached.
  NavAnalyzeBase* GetNavAnalyze() const;
  NavScanerBase* GetNavScaner() const;
  NavScanerCalculator* GetNavCalculator() const;
  IDXStreamBase* GetIndexStream() const;
  NavCollection* GetCollection() const;
  void AttachNavigation(std::unique_ptr<SRNavigation> navigation);
  SRNavigation* GetNavigation() const { return navigation_.get(); }

  // Sets TimestampJump when a unit time of the collection lies more than 10 s before the one before it.
  void CheckTimestampContinuity();
  // The seek result back to none.
  void ResetTimes();

  const SPL::StreamKey& GetKey() const { return key_; }
  uint32_t GetKind() const { return kind_; }
  SRProgram* GetProgram() const { return program_; }
  SRRoot* GetRoot() const;
  void SetProgram(SRProgram* program) { program_ = program; }

  // Connect-time analysis.
  SPL::RefTime FirstTimestamp = SPL::TIME_NONE;
  SPL::RefTime LastTimestamp = SPL::TIME_NONE;
  uint32_t DeclaredBitrate = 0;  // bit/s; 0 or kRateNotGiven when none was given
  uint32_t Bitrate = 0;          // bit/s measured by the analysis; 0 when none
  // DeclaredBitrate comes from the stream's own headers. Set at construction when a rate is given; a creator
  // that passes a fixed guess, and an analysis that writes a measured value into DeclaredBitrate, clear it.
  bool DeclaredByStream = false;
  uint8_t TimestampJump = 0;

  // Seek result, written by navigation.
  int64_t SeekStartPosition = SPL::TIME_NONE;  // byte position where the stream's data is wanted again
  int64_t AnchorPosition = SPL::TIME_NONE;     // byte position of the anchoring unit
  int64_t SeekStopPosition = SPL::TIME_NONE;   // byte position where a reverse-play pass ends
  SPL::RefTime AnchorTime = SPL::TIME_NONE;
  SPL::RefTime SupervisorTimestamp = SPL::TIME_NONE;   // the time supervision's anchor: this timestamp ...
  SPL::RefTime SupervisorOutputTime = SPL::TIME_NONE;  // ... maps to this output time
  std::vector<Naw_SEEK_POSITION> PictureTimes;
  SPL::RefTime SegmentStopTime = SPL::TIME_NONE;
  int64_t GopStartPosition = SPL::TIME_NONE;  // byte position of the GOP the last video search found
  uint8_t PreviousGopRepeated = 0;

 protected:
  // A rate check's common inputs.
  struct Span {
    SPL::RefTime span = 0;
    double rate = 1.0;
    // Positive and without a jump back: a span that may overrule a rate the stream does not declare.
    bool usable = false;
  };
  Span TimestampSpan(int64_t totalBytes) const;
  // The declared rate is the stream's own, given and plausible.
  bool HasStreamDeclaredRate() const {
    return DeclaredByStream && IsRateGiven(DeclaredBitrate) && DeclaredBitrate < kImplausibleRate;
  }
  // An implausible (or, for a video entry, missing) rate replaced by the measured one or the fallback; the
  // replacement becomes the declared rate.
  uint32_t SubstituteRate();
  // Stores the result in the registry.
  void Settle(const RateResult& result) const;
  void SetVideoRateFlag() const;
  // The rate check of the MPEG-4 Part 2, H.263 and VC-1 entries: the timestamps win when they lie within
  // a factor of 11 of the declared rate, or when the stream declares none.
  void UpdateRateFromTimestamps(int64_t totalBytes);

  // Calculator variant: entries whose syntax has a callback-assisted calculator use it while the
  // application's position callbacks are installed.
  virtual bool HasSpecialCalculator() const { return false; }

 private:
  SPL::StreamKey key_;
  uint32_t kind_;
  SRProgram* program_ = nullptr;
  std::unique_ptr<SRNavigation> navigation_;
};

}  // namespace DMX
