// The connect-time analysers of the navigable streams. Each is its codec's header scanner too: it notes
// what the tests need from an event and passes the event on to its scanner part, which records the unit.
// The values noted are those of the range parsed since the last reposition (every parser seek resets
// them); for the start scan, which reads from byte 0 into an empty collection, they are running counts
// over the collection's first run, so no test walks the collection again after every chunk. Embedded in
// the registry entry's navigation holder, built over the entry's key, collection and the entry itself.
#pragma once

#include <cstdint>

#include "navigation/analysis/nav_analyze_base.h"
#include "navigation/scanners/nav_scaners.h"
#include "stream_parsing/h264/h264_seq_par_set.h"
#include "stream_parsing/h264/h264_state_slices.h"

namespace DMX {

class SRRoot;
class SRStreamVES;
class SRStreamH264;

// What the start scan has counted of one kind of unit since byte 0.
struct NavUnitCount {
  uint64_t count = 0;
  int64_t lastPosition = SPL::TIME_NONE;
  SPL::RefTime earliest = SPL::TIME_NONE;  // the smallest unit time
  SPL::RefTime duration = 0;               // audio: the frames' durations summed

  void Add(int64_t position, SPL::RefTime time) {
    ++count;
    lastPosition = position;
    if (time != SPL::TIME_NONE && (earliest == SPL::TIME_NONE || time < earliest)) earliest = time;
  }
};

// Bits per second of n frames of duration fd whose last one starts at p: fps × p × 8 / n, the frame rate
// kept in full (29.97 stays 29.97). fallback when nothing was counted.
uint32_t NavFrameRate(uint64_t n, int64_t p, uint32_t fd, uint32_t fallback);

// The common part of the codec analysers: the owner's registry, the latest picture of the range, and the
// scanner part's reset.
template <class Scanner>
class NavAnalyzeCodec : public NavAnalyzeBase, public Scanner {
 public:
  NavAnalyzeCodec(const SPL::StreamKey* key, NavCollection* collection, SRStream* owner)
      : NavAnalyzeBase(key, owner), Scanner(key, collection) {}

  void Reset() override {
    pictureTime_ = pictureLastPosition_ = SPL::TIME_NONE;
    start_ = NavUnitCount();
    ResetCodec();
    Scanner::Reset();
  }

 protected:
  virtual void ResetCodec() {}
  // A picture of the range: its position, and its time when it has one. The latest time in display
  // order is kept, so that the last decoded B picture does not hide the P picture shown after it.
  void NotePicture(int64_t position, SPL::RefTime time) {
    pictureLastPosition_ = position;
    if (time != SPL::TIME_NONE && (pictureTime_ == SPL::TIME_NONE || time > pictureTime_))
      pictureTime_ = time;
  }
  bool TimestampsUsable() const;
  uint32_t StreamType() const;
  // The sample and end tests of every video analyser.
  bool PictureSampleComplete() const;
  bool PictureEndComplete();
  // FirstTimestamp lowered to t.
  void LowerFirstTimestamp(SPL::RefTime t);
  // The collection's first run: the units from the first up to the next one that no parse reached from
  // its predecessor. After the pass over the whole input it is the whole input.
  template <class F>
  void WalkFirstRun(F f);

  SPL::RefTime pictureTime_ = SPL::TIME_NONE;
  int64_t pictureLastPosition_ = SPL::TIME_NONE;
  NavUnitCount start_;
};

// H.263, MPEG-4 Part 2 and VC-1: pictures of one kind, counted and timed alike.
template <class Scanner>
class NavAnalyzePictures : public NavAnalyzeCodec<Scanner> {
 public:
  using NavAnalyzeCodec<Scanner>::NavAnalyzeCodec;
  bool IsStartComplete(bool endOfInput) override;
  bool IsSampleComplete() override { return this->PictureSampleComplete(); }
  bool IsEndComplete() override { return this->PictureEndComplete(); }
  void MeasureWholeInput() override;

 protected:
  virtual uint32_t PictureKind() const = 0;
  virtual uint32_t FrameDuration() const = 0;

 private:
  void SetRate(uint64_t n, int64_t p);
};

class NavAnalyzeH263 final : public NavAnalyzePictures<NavScanerH263> {
 public:
  using NavAnalyzePictures::NavAnalyzePictures;
  void OnH263Picture(int64_t unit, int64_t packet, const SPL_H263::H263HdrPicture* h,
                     SPL::RefTime t) override;

 protected:
  uint32_t PictureKind() const override { return kUnitH263Picture; }
  uint32_t FrameDuration() const override;
};

// The frame duration of MPEG-4 Part 2 video is not in its headers unless the layer fixes its VOP rate; it
// is the step by which the VOPs' display times advance (ISO/IEC 14496-2, 6.3.5: modulo_time_base counts
// the seconds, vop_time_increment the ticks of vop_time_increment_resolution within one). The analyser
// finds that step and gives the record the frame duration it implies.
class NavAnalyzeMPEG4 final : public NavAnalyzePictures<NavScanerMPEG4> {
 public:
  using NavAnalyzePictures::NavAnalyzePictures;
  bool IsStartComplete(bool endOfInput) override;
  void MeasureWholeInput() override;
  void OnVisualObjectSequenceStart(int64_t unit, int64_t packet,
                                   const SPL_MPEG4::MPEG4HdrVisObjSeqStart* h) override;
  void OnVideoObject(int64_t unit, int64_t packet, const SPL_MPEG4::MPEG4HdrVidObj* h) override;
  void OnVideoObjectLayer(int64_t unit, int64_t packet, const SPL_MPEG4::MPEG4HdrVidObjLayer* h) override;
  void OnVideoObjectPlane(int64_t unit, int64_t packet, const SPL_MPEG4::MPEG4HdrVidObjPlane* h,
                          SPL::RefTime t) override;

 protected:
  uint32_t PictureKind() const override { return kUnitMpeg4Plane; }
  uint32_t FrameDuration() const override;

 private:
  void ResetCodec() override {
    timeBase_ = lastTimeBase_ = 0;
    lastTime_ = SPL::TIME_NONE;
  }
  // The record takes the frame duration that the VOP times give, when they give one.
  void StoreFrameDuration();

  uint32_t resolution_ = 0;            // vop_time_increment_resolution of the layer
  uint32_t fixedIncrement_ = 0;        // fixed_vop_time_increment when the layer fixes the rate, else 0
  int64_t timeBase_ = 0;               // seconds, of the last I, P or S VOP in decode order
  int64_t lastTimeBase_ = 0;           // the same before it, from which a B-VOP counts
  int64_t lastTime_ = SPL::TIME_NONE;  // ticks of the previous VOP
  int64_t step_ = 0;                   // the greatest common divisor of the steps between VOP times, in ticks
};

class NavAnalyzeVC1 final : public NavAnalyzePictures<NavScanerVC1> {
 public:
  using NavAnalyzePictures::NavAnalyzePictures;
  void OnVc1EntryPoint(int64_t unit, int64_t packet, const SPL_VC1::VC1HdrEntryPoint* h) override;
  void OnVc1Picture(int64_t unit, int64_t packet, const SPL_VC1::VC1HdrPictureLayer* h,
                    SPL::RefTime t) override;
  void OnVc1SequenceLayer(int64_t unit, int64_t packet, const SPL_VC1::VC1HdrSequenceLayer* h) override;

 protected:
  uint32_t PictureKind() const override { return kUnitVc1Picture; }
  uint32_t FrameDuration() const override;
};

// H.264: access units counted by the picture-boundary rules of ISO/IEC 14496-10 7.4.1.2.4.
class NavAnalyzeH264 final : public NavAnalyzeCodec<NavScanerH264> {
 public:
  NavAnalyzeH264(const SPL::StreamKey* key, NavCollection* collection, SRStream* owner);
  void OnSeqParameterSet(int64_t unit, int64_t packet, const SPL_H264::H264HdrSeqParSet* h) override;
  void OnPicParameterSet(int64_t unit, int64_t packet, const SPL_H264::H264HdrPictParSet* h) override;
  void OnSei(int64_t unit, int64_t packet, const SPL_H264::H264HdrSEI* h) override;
  void OnAccessUnitDelimiter(int64_t unit, int64_t packet, const SPL_H264::H264HdrAccessUD* h) override;
  void OnSlice(int64_t unit, int64_t packet, const SPL_H264::H264HdrSlice* h, SPL::RefTime t) override;
  bool IsStartComplete(bool endOfInput) override;
  bool IsSampleComplete() override { return PictureSampleComplete(); }
  bool IsEndComplete() override { return PictureEndComplete(); }
  void MeasureWholeInput() override;

 private:
  void ResetCodec() override { slices_.Reset(); }
  uint32_t FrameDuration() const;
  const SPL_H264::H264HdrSeqParSet& StoredSps() const;

  SRStreamH264* record_;
  SPL_H264::H264StateSlices slices_;  // the start scan's access-unit boundaries
};

// MPEG-1/2 video: intra pictures and GOP headers decide when the start is known; the GOP time codes give
// the stream's own time line.
class NavAnalyzeVES final : public NavAnalyzeCodec<NavScanerVES> {
 public:
  NavAnalyzeVES(const SPL::StreamKey* key, NavCollection* collection, SRStream* owner);
  void OnSequenceHeader(int64_t unit, int64_t packet, const SPL_VES::VESSeqHdr* h) override;
  void OnSequenceExtension(int64_t unit, int64_t packet, const SPL_VES::VESSeqExt* h) override;
  void OnGopHeader(int64_t unit, int64_t packet, const SPL_VES::VESGop* h) override;
  void OnPictureHeader(int64_t unit, int64_t packet, const SPL_VES::VESPictureHdr* h,
                       SPL::RefTime t) override;
  void OnPictureCodingExtension(int64_t unit, int64_t packet, const SPL_VES::VESPictureCodingExt* h) override;
  bool IsStartComplete(bool endOfInput) override;
  bool IsSampleComplete() override { return PictureSampleComplete(); }
  bool IsEndComplete() override;
  void MeasureWholeInput() override;

 private:
  void ResetCodec() override;
  // GopEndTime: the last GOP header's time code and the pictures after it.
  void SetGopEndTime();

  SRStreamVES* record_;
  // A picture shown temporal_reference frames from the anchor picture (ISO/IEC 13818-2, 6.3.9).
  SPL::RefTime ShownAfter(SPL::RefTime anchor, int32_t anchorReference, int32_t reference) const;

  // The last picture of the range that had a time, and its temporal_reference: a program stream puts
  // several pictures in one packet, and only the first that starts in it has a PTS. The pictures without
  // one are shown at the anchor's time plus their distance in temporal_reference, also those met before
  // the anchor in their GOP (the latest of them is kept).
  SPL::RefTime anchorTime_ = SPL::TIME_NONE;
  int32_t anchorReference_ = 0;
  int32_t untimedReference_ = -1;  // the largest temporal_reference of the GOP's untimed pictures so far
  int64_t gopLastPosition_ = SPL::TIME_NONE;
  uint64_t sequences_ = 0;
  uint64_t gops_ = 0;
  uint64_t intra_ = 0;
  SPL::RefTime firstGopTimeCode_ = SPL::TIME_NONE;
};

// The stream of a raw audio input: MPEG audio, AC-3 or AAC frames, timed by their durations.
class NavAnalyzeAudio final : public NavAnalyzeCodec<NavScanerAudio> {
 public:
  using NavAnalyzeCodec::NavAnalyzeCodec;
  void OnMpegAudioFrame(int64_t unit, int64_t packet, const SPL_AES::AESHdr* h, SPL::RefTime t) override;
  void OnAc3Frame(int64_t unit, int64_t packet, const SPL_AC3::AC3Hdr* h, SPL::RefTime t) override;
  void OnAacFrame(int64_t unit, int64_t packet, const SPL_AAC::AACHdr* h, SPL::RefTime t) override;
  bool IsStartComplete(bool endOfInput) override;
  void MeasureWholeInput() override;

 private:
  void NoteFrame(int64_t position, SPL::RefTime duration);
  int64_t StreamBytesTo(int64_t position) const;
};

// Audio (and other payload) in a container, timed by its PES packets.
class NavAnalyzePES final : public NavAnalyzeCodec<NavScanerPES> {
 public:
  using NavAnalyzeCodec::NavAnalyzeCodec;
  void OnPesPacket(int64_t packet, SPL::RefTime time) override;
  bool IsStartComplete(bool endOfInput) override;
  bool IsSampleComplete() override;
  bool IsEndComplete() override;

 private:
  void ResetCodec() override { packetTime_ = packetPosition_ = firstTime_ = SPL::TIME_NONE; }

  SPL::RefTime packetTime_ = SPL::TIME_NONE;  // the latest packet time of the range
  int64_t packetPosition_ = SPL::TIME_NONE;
  SPL::RefTime firstTime_ = SPL::TIME_NONE;  // the first packet time since byte 0
};

}  // namespace DMX
