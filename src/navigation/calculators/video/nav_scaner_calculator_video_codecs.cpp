/*
 * Cuts one group of pictures out of a stream's collection for H.264, MPEG-4 Part 2, H.263 and
 * VC-1, and decides whether playback can start with it. Each CollectGop clears the old proposal,
 * makes a fresh rules object and hands it to CollectWith, together with a callback that lets the
 * codec's collector fill the GOP from a local collection. In the rules, Backward settles where the
 * GOP begins and Forward where it ends; both answer 1 when their boundary is found, 0 to go on and
 * a failure code otherwise. Forward builds on state that Backward left in the same object, so a
 * rules object serves a single cut.
 */
#include "navigation/calculators/video/nav_scaner_calculator_video_codecs.h"

#include <iterator>

#include "demux_engine/registry/sr_root.h"
#include "demux_engine/registry/sr_stream_video.h"
#include "navigation/calculators/video/gop_cut.h"
#include "navigation/gop/nav_collector_h263.h"
#include "navigation/gop/nav_collector_h264.h"
#include "navigation/gop/nav_collector_mpeg4.h"
#include "navigation/gop/nav_collector_vc1.h"
#include "stream_parsing/h263/h263_hdr_picture.h"
#include "stream_parsing/h264/h264_slice.h"
#include "stream_parsing/h264/h264_state_slices.h"
#include "stream_parsing/mpeg4_video/mpeg4_hdr_vid_obj_plane.h"
#include "stream_parsing/vc1/vc1_hdr_picture_layer.h"

namespace DMX {

using SPL::TIME_NONE;
namespace rc = SPL::rc;

namespace {

// The largest step back in time between two pictures that is not taken for disorder: B pictures are
// shown before the reference decoded ahead of them, a frame or two earlier, never seconds earlier.
constexpr SPL::RefTime kLargestStepBack = 30'000'000;

// The reach of a gap range: one second of data at the registry's bit rate.
int64_t SecondOfBytes(const SRStream* owner) { return static_cast<int64_t>(owner->GetRoot()->Bitrate >> 3); }

// Times that step back by more than kLargestStepBack along the bytes.
bool RunsBackwards(NavCollectionIterator a, NavCollectionIterator b) {
  const NavCollectionUnit& ua = *a->second;
  const NavCollectionUnit& ub = *b->second;
  // Both limits are strict. Times of 50'000'000 and then 10'000'000 differ by 40'000'000 and count
  // as disorder; 40'000'000 and then 10'000'000 differ by exactly the limit and do not. Two units
  // at the same position have no byte order to violate, so they are not judged.
  return ua.position < ub.position && ua.time > ub.time && WrapSub(ua.time, ub.time) > kLargestStepBack;
}

// H.263 and MPEG-4 Part 2: a GOP runs from just after the last picture before its intra picture to just
// after its own last picture. A walk that begins before the collection's first picture takes the first
// intra picture as its own.
template <class Header, uint32_t kKind, bool (*kIsIntra)(const Header&)>
struct IntraStartRules {
  static constexpr bool kForwardGapToFarUnit = false;
  static constexpr bool kForwardFromCur = false;

  // The answer goes through the pointer and the result code stays separate, so that a picture
  // without a header stops the cut instead of passing for a non-intra picture.
  SPL::Result Intra(NavCollectionIterator x, bool* intra) const {
    const Header* header = HeaderOf<Header>(x);
    if (!header) return rc::kFail;
    *intra = kIsIntra(*header);
    return rc::kOk;
  }
  // Takes two stages: first the nearest intra picture at or below the start, then the picture
  // before that one. With units I0 P1 V2 I3 P4 P5 V6 I7, V being any other kind, a walk down from
  // P4 meets I3, passes V2 and stops at P1: before is P1 and cur is V2, so headers in front of the
  // intra picture stay with its GOP.
  SPL::Result Backward(NavCollectionIterator x, bool, GopCut* cut) {
    if (x->second->kind != kKind) return 0;
    // Written for every picture, not only at the stop, so it ends on the lowest picture the walk
    // reached.
    cut->before = x;
    if (metIntra) {
      cut->cur = std::next(x);
      return 1;
    }
    bool intra = false;
    if (const SPL::Result r = Intra(x, &intra); r < 0) return r;
    // Only the first picture met counts here, because it is the highest in the bytes. Forward
    // needs it as the GOP's last picture when the next picture it meets is already an intra one.
    if (!sawPicture) lastPicture = x;
    sawPicture = true;
    metIntra = intra;
    return 0;
  }
  // In the same example the walk up takes P5 as the last picture, passes V6 and stops at I7: end
  // is V6, which is exclusive, and after is I7. V6 is thereby left to the next GOP.
  SPL::Result Forward(NavCollectionIterator y, GopCut* cut) {
    if (y->second->kind != kKind) return 0;
    bool intra = false;
    if (const SPL::Result r = Intra(y, &intra); r < 0) return r;
    // Without sawPicture, an intra picture met before any other would close a GOP that has no
    // pictures yet; instead it becomes the GOP's first.
    if (intra && sawPicture) {
      cut->end = std::next(lastPicture);
      cut->after = y;
      return 1;
    }
    sawPicture = true;
    lastPicture = y;
    return 0;
  }

  bool metIntra = false;
  bool sawPicture = false;
  // Holds a usable iterator only once sawPicture is set.
  NavCollectionIterator lastPicture;
};

bool IsH263Intra(const SPL_H263::H263HdrPicture& h) { return h.pictureType == SPL_H263::H263PictureType::kI; }
bool IsMpeg4Intra(const SPL_MPEG4::MPEG4HdrVidObjPlane& h) {
  return h.vopCodingType == static_cast<uint8_t>(SPL_MPEG4::MPEG4VopType::kI);
}
using H263Rules = IntraStartRules<SPL_H263::H263HdrPicture, kUnitH263Picture, IsH263Intra>;
using Mpeg4Rules = IntraStartRules<SPL_MPEG4::MPEG4HdrVidObjPlane, kUnitMpeg4Plane, IsMpeg4Intra>;

// VC-1: a GOP begins at the sequence layer or entry point before its first picture and ends just after
// its last picture.
struct Vc1Rules {
  static constexpr bool kForwardGapToFarUnit = false;
  static constexpr bool kForwardFromCur = false;

  // Headers are remembered on the way down, and the first picture met below one closes the walk.
  // With P0 S1 E2 P3 P4 E5 P6 (S sequence layer, E entry point) and a start at P4, the walk notes
  // E2 and S1 and stops at P0, with before at P0 and cur at S1.
  SPL::Result Backward(NavCollectionIterator x, bool, GopCut* cut) {
    const uint32_t kind = x->second->kind;
    if (kind == kUnitVc1Sequence) {
      sequence = x;
      hasSequence = true;
    }
    if (kind == kUnitVc1EntryPoint) {
      entryPoint = x;
      hasEntryPoint = true;
    }
    if (kind != kUnitVc1Picture) return 0;
    if (!HeaderOf<SPL_VC1::VC1HdrPictureLayer>(x)) return rc::kFail;
    cut->before = x;
    if (hasSequence || hasEntryPoint) {
      // The sequence layer wins when both kinds were met, so that an entry point following it does
      // not cut it off from the GOP.
      cut->cur = hasSequence ? sequence : entryPoint;
      return 1;
    }
    if (!passed) lastPicture = x;
    passed = true;
    return 0;
  }
  SPL::Result Forward(NavCollectionIterator y, GopCut* cut) {
    const uint32_t kind = y->second->kind;
    // A header counts as the next GOP's only after a picture has been passed; one met earlier
    // opens the present GOP. In the example above E5 sets the flag, and P6 then gives end at E5
    // and after at P6.
    if (passed && (kind == kUnitVc1Sequence || kind == kUnitVc1EntryPoint)) nextHeader = true;
    if (kind != kUnitVc1Picture) return 0;
    if (!HeaderOf<SPL_VC1::VC1HdrPictureLayer>(y)) return rc::kFail;
    if (nextHeader) {
      cut->end = std::next(lastPicture);
      cut->after = y;
      return 1;
    }
    passed = true;
    lastPicture = y;
    return 0;
  }

  // Each iterator is meaningful only while its flag is set: hasSequence, hasEntryPoint, and passed
  // for lastPicture.
  NavCollectionIterator sequence, entryPoint, lastPicture;
  bool hasSequence = false;
  bool hasEntryPoint = false;
  bool passed = false;
  bool nextHeader = false;
};

// H.264: the backward walk finds the nearest intra slice, then the last slice of the frame before its
// frame; the forward walk ends before the delimiter, parameter sets and SEI that open the next intra frame.
struct H264Rules {
  static constexpr bool kForwardGapToFarUnit = false;
  static constexpr bool kForwardFromCur = true;

  explicit H264Rules(const SPL_H264::H264HdrSeqParSet& sps) : sps(sps) {}

  // An intra slice alone does not mark the start, since its frame may have more slices below it.
  // The walk therefore keeps the nearest intra slice as candidate and goes on down until a slice
  // of another frame turns up.
  SPL::Result Backward(NavCollectionIterator x, bool, GopCut* cut) {
    if (x->second->kind != kUnitH264Slice) return 0;
    const SPL_H264::H264HdrSlice* slice = HeaderOf<SPL_H264::H264HdrSlice>(x);
    if (!slice) return rc::kFail;
    cut->before = x;
    if (hasCandidate) {
      // Does a new frame begin between this slice and the candidate?
      SPL_H264::H264StateSlices replay;
      // Frame changes are detected by feeding slices in byte order, while this walk runs against
      // it. Each lower slice therefore starts a new replay up to the candidate.
      replay.Reset();
      NavCollectionIterator lastSlice = x;
      // The loop has no end test because x lies below the candidate, so z must reach it. The
      // candidate is itself checked for a new frame before the break.
      for (NavCollectionIterator z = x;; ++z) {
        if (z->second->kind == kUnitH264Slice) {
          const SPL_H264::H264HdrSlice* h = HeaderOf<SPL_H264::H264HdrSlice>(z);
          if (!h) return rc::kFail;
          replay.Update(*h, sps);
          // The first slice fed has no predecessor to differ from, so its answer is ignored. For
          // slices P0, I1, I2 with I1 and I2 in one frame, the replay from I1 finds no change; the
          // one from P0 finds it at I1, and cur becomes the unit just after P0.
          if (z != x && replay.IsNewFrame()) {
            cut->cur = std::next(lastSlice);
            return 1;
          }
          lastSlice = z;
        }
        if (z == candidate) break;
      }
    } else if (SPL_H264::H264HdrSlice::IsIntra(*slice)) {
      candidate = x;
      hasCandidate = true;
    }
    sliceSeen = true;
    return 0;
  }

  SPL::Result Forward(NavCollectionIterator y, GopCut* cut) {
    const uint32_t kind = y->second->kind;
    if (kind == kUnitH264Sei || kind == kUnitH264Delimiter || kind == kUnitH264Sps || kind == kUnitH264Pps) {
      // Keeps the earliest of these units, because a delimiter, parameter sets and SEI in a row
      // all belong to the coming frame and the GOP has to end before the first of them.
      if (sliceSeen && !hasOpener) {
        opener = y;
        hasOpener = true;
      }
      return 0;
    }
    if (kind != kUnitH264Slice) return 0;
    const SPL_H264::H264HdrSlice* slice = HeaderOf<SPL_H264::H264HdrSlice>(y);
    if (!slice) return rc::kFail;
    cut->after = y;
    // Every slice must be fed, including the first and those that change nothing, or IsNewFrame
    // would compare against the wrong predecessor.
    state.Update(*slice, sps);
    // The first slice only primes the state. Units noted ahead of it belong to this GOP's own
    // opening and must not become its end.
    if (!firstSliceDone) {
      firstSliceDone = true;
      hasOpener = false;
      return 0;
    }
    if (!state.IsNewFrame()) return 0;
    if (sliceSeen && SPL_H264::H264HdrSlice::IsIntra(*slice)) {
      // With P8, delimiter D9, SEI 10 and intra slice I11, end is D9 and after is I11. With
      // nothing noted in between, the GOP ends at the intra slice itself.
      cut->end = hasOpener && opener->first < y->first ? opener : y;
      return 1;
    }
    sliceSeen = true;
    // The new frame is not the end of the GOP, so the units that opened it are dropped and the
    // search for an opener starts afresh.
    hasOpener = false;
    return 0;
  }

  // A reference, not a copy: the stream's descriptor has to stay in place while the rules are in
  // use.
  const SPL_H264::H264HdrSeqParSet& sps;
  SPL_H264::H264StateSlices state;
  NavCollectionIterator candidate, opener;
  bool hasCandidate = false;
  bool sliceSeen = false;
  bool firstSliceDone = false;
  bool hasOpener = false;  // the earliest delimiter, parameter set or SEI since the last new frame
};

}  // namespace

// --- H.264
// --------------------------------------------------------------------------------------------------

template <class Base>
NavScanerCalculatorVideoH264<Base>::NavScanerCalculatorVideoH264(SRStreamH264* owner,
                                                                 NavCollection* collection)
    : Base(collection, owner), stream_(owner) {}

template <class Base>
SPL::Result NavScanerCalculatorVideoH264<Base>::CheckTimeOrder(NavCollectionIterator* a,
                                                               NavCollectionIterator* b) {
  // Only slices can be compared; a caller that passes another kind of unit gets a failure, not a
  // verdict on the order.
  if ((*a)->second->kind != kUnitH264Slice || (*b)->second->kind != kUnitH264Slice) return rc::kFail;
  // Reordered B pictures step back by a frame or two with a smaller picture order count; only a step of
  // seconds is disorder.
  if (!RunsBackwards(*a, *b)) return 0;
  // This is set on the root, so it reaches beyond the stream whose units were found in disorder.
  this->Root()->TimeSource = NTS_NONE;
  return 1;
}

template <class Base>
SPL::Result NavScanerCalculatorVideoH264<Base>::CollectGop(NavCollectionIterator it, NavGopH264* gop,
                                                           NavCollectionIterator* before,
                                                           NavCollectionIterator* after) {
  // Clears what an earlier call proposed, so that a range found afterwards comes from this
  // collection attempt.
  this->Propose(TIME_NONE, TIME_NONE);
  const SPL_H264::H264StreamDescriptor& d = stream_->Descriptor;
  H264Rules rules(d.sps);
  const SPL::Result r = CollectWith(*this->collection_, it, rules, gop, before, after, SecondOfBytes(stream_),
                                    &this->proposedStart_, &this->proposedStop_, [&](NavCollection& local) {
                                      NavCollectorH264(gop, d.sps, d.pps).Collect(local);
                                    });
  // A proposal or failure leaves before the start position is touched, since the first picture can
  // be relied on only after a completed collection.
  if (r != kStepDone) return r;
  // The GOP restarts where its first picture's access unit does.
  const NavPictureBase* first = gop->At(0);
  // A GOP without pictures gets TIME_NONE as its start.
  gop->SetStartPosition(first ? first->position : TIME_NONE);
  return kStepDone;
}

template <class Base>
bool NavScanerCalculatorVideoH264<Base>::IsGopStartUsable(NavGopH264* gop) {
  // The cast also yields null for a GOP without pictures, which is therefore unusable.
  const auto* first = dynamic_cast<const NavPictureH264*>(gop->At(0));
  if (!first) return false;
  return !stream_->HasIntraPictures || SPL_H264::H264HdrSlice::IsISlice(*first);
}

// --- MPEG-4 Part 2
// ------------------------------------------------------------------------------------------

NavScanerCalculatorVideoMPEG4::NavScanerCalculatorVideoMPEG4(SRStreamMPEG4* owner, NavCollection* collection)
    : NavScanerCalculatorVideoBase(collection, owner), stream_(owner) {}

// Never reports disorder, whatever the units' times, so the root's time source stays as it is.
SPL::Result NavScanerCalculatorVideoMPEG4::CheckTimeOrder(NavCollectionIterator*, NavCollectionIterator*) {
  return 0;
}

SPL::Result NavScanerCalculatorVideoMPEG4::CollectGop(NavCollectionIterator it, NavGopMPEG4* gop,
                                                      NavCollectionIterator* before,
                                                      NavCollectionIterator* after) {
  Propose(TIME_NONE, TIME_NONE);
  Mpeg4Rules rules;
  return CollectWith(*collection_, it, rules, gop, before, after, SecondOfBytes(stream_),
                     &this->proposedStart_, &this->proposedStop_, [&](NavCollection& local) {
                       NavCollectorMPEG4(gop, stream_->Descriptor.videoObjectLayer).Collect(local);
                     });
}

bool NavScanerCalculatorVideoMPEG4::IsGopStartUsable(NavGopMPEG4* gop) {
  const auto* first = dynamic_cast<const NavPictureMPEG4*>(gop->At(0));
  // Checked on the collected picture, because a GOP may begin with a non-intra one when the walk
  // down met no intra picture.
  return first && IsMpeg4Intra(*first);
}

// --- H.263
// --------------------------------------------------------------------------------------------------

NavScanerCalculatorVideoH263::NavScanerCalculatorVideoH263(SRStreamH263* owner, NavCollection* collection)
    : NavScanerCalculatorVideoBase(collection, owner), stream_(owner) {}

SPL::Result NavScanerCalculatorVideoH263::CheckTimeOrder(NavCollectionIterator*, NavCollectionIterator*) {
  return 0;
}

SPL::Result NavScanerCalculatorVideoH263::CollectGop(NavCollectionIterator it, NavGopH263* gop,
                                                     NavCollectionIterator* before,
                                                     NavCollectionIterator* after) {
  Propose(TIME_NONE, TIME_NONE);
  H263Rules rules;
  return CollectWith(*collection_, it, rules, gop, before, after, SecondOfBytes(stream_),
                     &this->proposedStart_, &this->proposedStop_,
                     [&](NavCollection& local) { NavCollectorH263(gop).Collect(local); });
}

// Does not look at the GOP, so even an empty one passes and the seek never steps back on this
// account.
bool NavScanerCalculatorVideoH263::IsGopStartUsable(NavGopH263*) { return true; }

// --- VC-1
// ---------------------------------------------------------------------------------------------------

template <class Base>
NavScanerCalculatorVideoVC1<Base>::NavScanerCalculatorVideoVC1(SRStreamVC1* owner, NavCollection* collection)
    : Base(collection, owner), stream_(owner) {}

template <class Base>
SPL::Result NavScanerCalculatorVideoVC1<Base>::CheckTimeOrder(NavCollectionIterator*,
                                                              NavCollectionIterator*) {
  return 0;
}

template <class Base>
SPL::Result NavScanerCalculatorVideoVC1<Base>::CollectGop(NavCollectionIterator it, NavGopVC1* gop,
                                                          NavCollectionIterator* before,
                                                          NavCollectionIterator* after) {
  this->Propose(TIME_NONE, TIME_NONE);
  Vc1Rules rules;
  return CollectWith(*this->collection_, it, rules, gop, before, after, SecondOfBytes(stream_),
                     &this->proposedStart_, &this->proposedStop_, [&](NavCollection& local) {
                       NavCollectorVC1(gop, stream_->SequenceLayer).Collect(local);
                     });
}

template <class Base>
bool NavScanerCalculatorVideoVC1<Base>::IsGopStartUsable(NavGopVC1* gop) {
  // Any picture will do as the first; its coding type is not examined here.
  return gop->At(0) != nullptr;
}

// The template members are defined in this source file, so only the bases listed here can be
// linked from elsewhere; another base needs its own line.
template class NavScanerCalculatorVideoH264<NavScanerCalculatorVideoBase<NavGopH264>>;
template class NavScanerCalculatorVideoH264<NavScanerCalculatorVideoBaseSpecial<NavGopH264>>;
template class NavScanerCalculatorVideoVC1<NavScanerCalculatorVideoBase<NavGopVC1>>;
template class NavScanerCalculatorVideoVC1<NavScanerCalculatorVideoBaseSpecial<NavGopVC1>>;

}  // namespace DMX
