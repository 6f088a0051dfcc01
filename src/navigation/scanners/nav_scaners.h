// The header scanners of the navigable syntaxes: each turns the notifications of its codec into units of
// its stream's collection, with the kind of its header and, for pictures, the time of their packet; audio
// frames keep no time, since an audio search goes by position and rate. The connect-time analysers derive
// from them, so the analysis fills the same collection.
#pragma once

#include "navigation/scanners/nav_scaner_base.h"
#include "stream_parsing/h264/h264_slice.h"

namespace DMX {

// MPEG-1/2 video (ISO/IEC 11172-2, 13818-2).
class NavScanerVES : public NavScanerBase {
 public:
  using NavScanerBase::NavScanerBase;
  void OnSequenceHeader(int64_t unit, int64_t packet, const SPL_VES::VESSeqHdr* h) override;
  void OnSequenceExtension(int64_t unit, int64_t packet, const SPL_VES::VESSeqExt* h) override;
  void OnGopHeader(int64_t unit, int64_t packet, const SPL_VES::VESGop* h) override;
  void OnPictureHeader(int64_t unit, int64_t packet, const SPL_VES::VESPictureHdr* h,
                       SPL::RefTime t) override;
  void OnPictureCodingExtension(int64_t unit, int64_t packet, const SPL_VES::VESPictureCodingExt* h) override;

 private:
  NavSharedHeaders<SPL_VES::VESSeqHdr> sequences_;
};

// H.264 (ITU-T H.264): a unit per slice that begins a picture, or that differs from the slice before it
// in anything navigation reads. Which slices begin a picture is the collectors' affair, and they tell it
// from the slices alone; a slice that only continues the picture of the slice stored just before it (the
// same picture identity of 7.4.1.2.4 and the same slice type, no time and no other unit between them)
// would tell them nothing, so it joins that slice's unit instead of costing one of its own: a picture
// coded in many slices is navigated at the cost of one.
class NavScanerH264 : public NavScanerBase {
 public:
  using NavScanerBase::NavScanerBase;
  void Reset() override;
  SPL::Result MarkScanStart(int64_t position) override;
  SPL::Result MarkScanned(int64_t from, int64_t to) override;
  void OnSeqParameterSet(int64_t unit, int64_t packet, const SPL_H264::H264HdrSeqParSet* h) override;
  void OnPicParameterSet(int64_t unit, int64_t packet, const SPL_H264::H264HdrPictParSet* h) override;
  void OnSei(int64_t unit, int64_t packet, const SPL_H264::H264HdrSEI* h) override;
  void OnAccessUnitDelimiter(int64_t unit, int64_t packet, const SPL_H264::H264HdrAccessUD* h) override;
  void OnSlice(int64_t unit, int64_t packet, const SPL_H264::H264HdrSlice* h, SPL::RefTime t) override;

 private:
  NavSharedHeaders<SPL_H264::H264HdrSeqParSet> sequenceSets_;
  NavSharedHeaders<SPL_H264::H264HdrPictParSet> pictureSets_;
  // The slice stored last, which a continuing slice may join: only while nothing else was stored or
  // marked since it, in the same parsed range.
  SPL_H264::H264HdrSlice joinable_;
  bool canJoin_ = false;
};

// MPEG-4 Part 2 video (ISO/IEC 14496-2).
class NavScanerMPEG4 : public NavScanerBase {
 public:
  using NavScanerBase::NavScanerBase;
  void OnVisualObjectSequenceStart(int64_t unit, int64_t packet,
                                   const SPL_MPEG4::MPEG4HdrVisObjSeqStart* h) override;
  void OnVideoObject(int64_t unit, int64_t packet, const SPL_MPEG4::MPEG4HdrVidObj* h) override;
  void OnVideoObjectLayer(int64_t unit, int64_t packet, const SPL_MPEG4::MPEG4HdrVidObjLayer* h) override;
  void OnVideoObjectPlane(int64_t unit, int64_t packet, const SPL_MPEG4::MPEG4HdrVidObjPlane* h,
                          SPL::RefTime t) override;

 private:
  NavSharedHeaders<SPL_MPEG4::MPEG4HdrVidObjLayer> layers_;
};

// H.263 (ITU-T H.263).
class NavScanerH263 : public NavScanerBase {
 public:
  using NavScanerBase::NavScanerBase;
  void OnH263Picture(int64_t unit, int64_t packet, const SPL_H263::H263HdrPicture* h,
                     SPL::RefTime t) override;
};

// VC-1 (SMPTE 421M).
class NavScanerVC1 : public NavScanerBase {
 public:
  using NavScanerBase::NavScanerBase;
  void OnVc1EntryPoint(int64_t unit, int64_t packet, const SPL_VC1::VC1HdrEntryPoint* h) override;
  void OnVc1Picture(int64_t unit, int64_t packet, const SPL_VC1::VC1HdrPictureLayer* h,
                    SPL::RefTime t) override;
  void OnVc1SequenceLayer(int64_t unit, int64_t packet, const SPL_VC1::VC1HdrSequenceLayer* h) override;

 private:
  NavSharedHeaders<SPL_VC1::VC1HdrSequenceLayer> sequences_;
};

// The frames of a raw audio input: MPEG audio, AC-3 and AAC in ADTS framing.
class NavScanerAudio : public NavScanerBase {
 public:
  using NavScanerBase::NavScanerBase;
  void OnMpegAudioFrame(int64_t unit, int64_t packet, const SPL_AES::AESHdr* h, SPL::RefTime t) override;
  void OnAc3Frame(int64_t unit, int64_t packet, const SPL_AC3::AC3Hdr* h, SPL::RefTime t) override;
  void OnAacFrame(int64_t unit, int64_t packet, const SPL_AAC::AACHdr* h, SPL::RefTime t) override;
};

// A stream navigated by the time stamps of its PES packets (audio in a container).
class NavScanerPES : public NavScanerBase {
 public:
  using NavScanerBase::NavScanerBase;
  void OnPesPacket(int64_t packet, SPL::RefTime time) override;
};

}  // namespace DMX
