/*
 * Turns parser notifications into collection units, one short handler per header type. A handler
 * passes the unit's position as key, the packet's position and the header to Record, or to
 * RecordShared for parameter sets, which tend to repeat unchanged. The handlers ignore a failed
 * store, so lack of memory costs a unit but does not stop the parse; the H.264 slice handler alone
 * looks at the result. That scanner also keeps state between calls, because it folds slices that
 * merely continue a picture into the unit already stored.
 */
#include "navigation/scanners/nav_scaners.h"

#include "navigation/collection/nav_collection_visitor.h"

#include "stream_parsing/aac/aac_header.h"
#include "stream_parsing/ac3/sync_frame_header.h"
#include "stream_parsing/h263/h263_hdr_picture.h"
#include "stream_parsing/h264/h264_nal_unit.h"
#include "stream_parsing/h264/h264_pict_par_set.h"
#include "stream_parsing/h264/h264_sei.h"
#include "stream_parsing/h264/h264_seq_par_set.h"
#include "stream_parsing/h264/h264_slice.h"
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_layer.h"
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_plane.h"
#include "stream_parsing/mpeg4_video/mpeg4_small_headers.h"
#include "stream_parsing/mpeg_audio/frame_header.h"
#include "stream_parsing/mpeg_video/gop_header.h"
#include "stream_parsing/mpeg_video/picture_coding_extension.h"
#include "stream_parsing/mpeg_video/picture_header.h"
#include "stream_parsing/mpeg_video/sequence_extension.h"
#include "stream_parsing/mpeg_video/sequence_header.h"
#include "stream_parsing/vc1/vc1_hdr_entry_point.h"
#include "stream_parsing/vc1/vc1_hdr_picture_layer.h"
#include "stream_parsing/vc1/vc1_hdr_sequence_layer.h"

namespace DMX {

// The header is dereferenced when it is copied or compared, so h must not be null; the same holds
// for the other handlers that take a header.
void NavScanerVES::OnSequenceHeader(int64_t u, int64_t p, const SPL_VES::VESSeqHdr* h) {
  RecordShared(sequences_, u, p, h, kUnitMpegSequence);
}
void NavScanerVES::OnSequenceExtension(int64_t u, int64_t p, const SPL_VES::VESSeqExt* h) {
  Record(u, p, h, kUnitMpegSequenceExt);
}
void NavScanerVES::OnGopHeader(int64_t u, int64_t p, const SPL_VES::VESGop* h) {
  Record(u, p, h, kUnitMpegGop);
}
// Of the MPEG video units only pictures carry a time; the other handlers leave it at the default
// TIME_NONE.
void NavScanerVES::OnPictureHeader(int64_t u, int64_t p, const SPL_VES::VESPictureHdr* h, SPL::RefTime t) {
  Record(u, p, h, kUnitMpegPicture, t);
}
void NavScanerVES::OnPictureCodingExtension(int64_t u, int64_t p, const SPL_VES::VESPictureCodingExt* h) {
  Record(u, p, h, kUnitMpegPictureExt);
}

namespace {

// Whether a slice continues the picture of the slice before it and is of its type, by the fields of
// 7.4.1.2.4 and the picture order count fields of 8.2.1: every field that the slice state, the GOP cut and
// the collectors read of a slice that begins no picture, so that leaving it out changes none of them.
bool ContinuesPicture(const SPL_H264::H264HdrSlice& before, const SPL_H264::H264HdrSlice& s) {
  // An invalid header on either side gives false, so such a slice gets a unit of its own. One
  // differing field is enough: with pic_order_cnt_lsb 4 before and 6 now the slice is stored
  // separately, and so is a B slice after a P slice of the same picture.
  return before.IsValid() && s.IsValid() && before.nal_unit_type == s.nal_unit_type &&
         before.nal_ref_idc == s.nal_ref_idc && before.slice_type == s.slice_type &&
         before.pic_parameter_set_id == s.pic_parameter_set_id && before.frame_num == s.frame_num &&
         before.field_pic_flag == s.field_pic_flag && before.bottom_field_flag == s.bottom_field_flag &&
         before.idr_pic_id == s.idr_pic_id && before.pic_order_cnt_lsb == s.pic_order_cnt_lsb &&
         before.delta_pic_order_cnt_bottom == s.delta_pic_order_cnt_bottom &&
         before.delta_pic_order_cnt[0] == s.delta_pic_order_cnt[0] &&
         before.delta_pic_order_cnt[1] == s.delta_pic_order_cnt[1];
}

}  // namespace

void NavScanerH264::Reset() {
  NavScanerBase::Reset();
  // Clearing the flag is enough: joinable_ keeps its old content but is not read until another
  // slice has been stored.
  canJoin_ = false;
}
SPL::Result NavScanerH264::MarkScanStart(int64_t position) {
  // The slice stored last belongs to an earlier range. Joining it from here would leave the new
  // range without a unit for its first slice.
  canJoin_ = false;
  return NavScanerBase::MarkScanStart(position);
}
SPL::Result NavScanerH264::MarkScanned(int64_t from, int64_t to) {
  // The base may place a marker at the end of the range, after the last slice. The flag is cleared
  // even when the range is empty and the base returns kFalse.
  canJoin_ = false;
  return NavScanerBase::MarkScanned(from, to);
}
void NavScanerH264::OnSeqParameterSet(int64_t u, int64_t p, const SPL_H264::H264HdrSeqParSet* h) {
  canJoin_ = false;
  RecordShared(sequenceSets_, u, p, h, kUnitH264Sps);
}
void NavScanerH264::OnPicParameterSet(int64_t u, int64_t p, const SPL_H264::H264HdrPictParSet* h) {
  // Cleared before the store and whatever its outcome, so a slice after this header starts a new
  // unit even if the header itself was dropped for lack of memory.
  canJoin_ = false;
  // Only the last set is compared: sets A, A, B, A make three copies, the second A sharing the
  // first. Sequence and picture sets have separate holders, so alternating between the two kinds
  // does not defeat the sharing.
  RecordShared(pictureSets_, u, p, h, kUnitH264Pps);
}
void NavScanerH264::OnSei(int64_t u, int64_t p, const SPL_H264::H264HdrSEI* h) {
  canJoin_ = false;
  Record(u, p, h, kUnitH264Sei);
}
void NavScanerH264::OnAccessUnitDelimiter(int64_t u, int64_t p, const SPL_H264::H264HdrAccessUD* h) {
  canJoin_ = false;
  Record(u, p, h, kUnitH264Delimiter);
}
// Example: slices at 1000, 1400 and 1800 agree in the compared fields and only the first has a
// time. One unit is stored, at 1000, while the scanned extent ends at 1800, so the extent's last
// key need not have a unit. A slice at 2200 with another frame_num is stored and becomes the one
// to join.
void NavScanerH264::OnSlice(int64_t u, int64_t p, const SPL_H264::H264HdrSlice* h, SPL::RefTime t) {
  // A slice with a time is stored even if it continues the picture, since joining would lose the
  // time.
  if (canJoin_ && t == SPL::TIME_NONE && ContinuesPicture(joinable_, *h)) {
    NoteUnit(u);  // parsed as far as this slice, stored in the slice before it
    return;
  }
  // If the store fails the flag ends up false; otherwise the next slice could join a unit that
  // does not exist and vanish as well.
  canJoin_ = Record(u, p, h, kUnitH264Slice, t);
  // A copy is needed because the parser refills its header object in place.
  if (canJoin_) joinable_ = *h;
}

void NavScanerMPEG4::OnVisualObjectSequenceStart(int64_t u, int64_t p,
                                                 const SPL_MPEG4::MPEG4HdrVisObjSeqStart* h) {
  Record(u, p, h, kUnitMpeg4Sequence);
}
void NavScanerMPEG4::OnVideoObject(int64_t u, int64_t p, const SPL_MPEG4::MPEG4HdrVidObj* h) {
  Record(u, p, h, kUnitMpeg4Object);
}
void NavScanerMPEG4::OnVideoObjectLayer(int64_t u, int64_t p, const SPL_MPEG4::MPEG4HdrVidObjLayer* h) {
  // The layer header is the one MPEG-4 header that is shared; the sequence and object headers are
  // copied each time.
  RecordShared(layers_, u, p, h, kUnitMpeg4Layer);
}
void NavScanerMPEG4::OnVideoObjectPlane(int64_t u, int64_t p, const SPL_MPEG4::MPEG4HdrVidObjPlane* h,
                                        SPL::RefTime t) {
  Record(u, p, h, kUnitMpeg4Plane, t);
}

void NavScanerH263::OnH263Picture(int64_t u, int64_t p, const SPL_H263::H263HdrPicture* h, SPL::RefTime t) {
  Record(u, p, h, kUnitH263Picture, t);
}

void NavScanerVC1::OnVc1EntryPoint(int64_t u, int64_t p, const SPL_VC1::VC1HdrEntryPoint* h) {
  Record(u, p, h, kUnitVc1EntryPoint);
}
void NavScanerVC1::OnVc1Picture(int64_t u, int64_t p, const SPL_VC1::VC1HdrPictureLayer* h, SPL::RefTime t) {
  Record(u, p, h, kUnitVc1Picture, t);
}
void NavScanerVC1::OnVc1SequenceLayer(int64_t u, int64_t p, const SPL_VC1::VC1HdrSequenceLayer* h) {
  // Entry points get a copy each, while an unchanged sequence layer reuses the previous one.
  RecordShared(sequences_, u, p, h, kUnitVc1Sequence);
}

// The time parameter is left unnamed and dropped, so these units hold TIME_NONE and a walk over
// unit times skips them.
void NavScanerAudio::OnMpegAudioFrame(int64_t u, int64_t p, const SPL_AES::AESHdr* h, SPL::RefTime) {
  Record(u, p, h, kUnitMpegAudio);
}
void NavScanerAudio::OnAc3Frame(int64_t u, int64_t p, const SPL_AC3::AC3Hdr* h, SPL::RefTime) {
  Record(u, p, h, kUnitAc3);
}
void NavScanerAudio::OnAacFrame(int64_t u, int64_t p, const SPL_AAC::AACHdr* h, SPL::RefTime) {
  Record(u, p, h, kUnitAac);
}

// There is no header to copy: the packet's position serves as both key and unit position, and the
// packet is recorded even when its time is TIME_NONE.
void NavScanerPES::OnPesPacket(int64_t packet, SPL::RefTime time) { RecordPacket(packet, time); }

}  // namespace DMX
