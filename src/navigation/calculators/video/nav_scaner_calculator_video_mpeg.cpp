/*
 * Turns a seek request into a byte range of an MPEG-1/2 video stream. Init has to run first, as it
 * stores the target a second time on the time-code scale. Calculate then finds a starting unit by
 * byte position, timestamp or GOP time code and walks from it to the wanted GOP, with CollectGop
 * cutting GOPs by MpegRules. A step that lacks parsed data can propose a range to read instead of
 * finishing. The registry's TimeSource is shared state: both order checks set it to NTS_NONE when
 * times run backwards.
 */
#include "navigation/calculators/video/nav_scaner_calculator_video_mpeg.h"

#include <iterator>

#include "demux_engine/registry/sr_root.h"
#include "demux_engine/registry/sr_stream_video.h"
#include "navigation/calculators/video/gop_cut.h"
#include "navigation/gop/nav_collector_mpeg.h"
#include "stream_parsing/mpeg_video/gop_header.h"
#include "stream_parsing/mpeg_video/picture_header.h"

namespace DMX {

using SPL::RefTime;
using SPL::TIME_NONE;
namespace rc = SPL::rc;

namespace {

constexpr RefTime kLargestStepBack = 30'000'000;  // 3 s, as for timestamps
constexpr int kMaxBisectionSteps = 130;

// False means either another type or no header. Only the second case writes *r, so the caller must
// set it to 0 beforehand.
bool IsPictureOfType(NavCollectionIterator x, SPL_VES::PictureType type, SPL::Result* r) {
  const SPL_VES::VESPictureHdr* h = HeaderOf<SPL_VES::VESPictureHdr>(x);
  if (!h) {
    *r = rc::kFail;
    return false;
  }
  return h->pictureType == static_cast<uint32_t>(type);
}

// A GOP begins at the sequence header before its first picture, else at its GOP header, else at its
// I picture; the first unit of the collection opens the first GOP whatever came before it.
struct MpegRules {
  static constexpr bool kForwardGapToFarUnit = true;
  static constexpr bool kForwardFromCur = false;

  SPL::Result Backward(NavCollectionIterator x, bool first, GopCut* cut) {
    const uint32_t kind = x->second->kind;
    if (kind == kUnitMpegSequence) {
      sequence = x;
      hasSequence = true;
    } else if (kind == kUnitMpegGop) {
      gopHeader = x;
      hasGop = true;
    }
    const bool picture = kind == kUnitMpegPicture;
    if (!picture && !first) return 0;
    cut->before = x;
    if (hasSequence || hasGop || hasIntra) {
      cut->cur = hasSequence ? sequence : hasGop ? gopHeader : intra;
      return 1;
    }
    if (!picture) return 0;
    SPL::Result r = 0;
    if (IsPictureOfType(x, SPL_VES::PictureType::kI, &r)) {
      intra = x;
      hasIntra = true;
    }
    passed = true;
    return r;
  }

  SPL::Result Forward(NavCollectionIterator y, GopCut* cut) {
    const uint32_t kind = y->second->kind;
    if (passed && kind == kUnitMpegSequence && !hasNextSequence) {
      nextSequence = y;
      hasNextSequence = true;
    }
    if (passed && kind == kUnitMpegGop && !hasNextGop) {
      nextGop = y;
      hasNextGop = true;
    }
    if (kind != kUnitMpegPicture) return 0;
    SPL::Result r = 0;
    const bool isIntra = IsPictureOfType(y, SPL_VES::PictureType::kI, &r);
    if (r < 0) return r;
    cut->after = y;
    if (hasNextSequence || hasNextGop || hasNextIntra) {
      cut->end = hasNextSequence ? nextSequence : hasNextGop ? nextGop : nextIntra;
      return 1;
    }
    if (passed && isIntra) {
      nextIntra = y;
      hasNextIntra = true;
    }
    passed = true;
    return 0;
  }

  NavCollectionIterator sequence, gopHeader, intra, nextSequence, nextGop, nextIntra;
  bool hasSequence = false, hasGop = false, hasIntra = false;
  bool hasNextSequence = false, hasNextGop = false, hasNextIntra = false;
  bool passed = false;
};

}  // namespace

template <class Base>
NavScanerCalculatorVideoMpeg<Base>::NavScanerCalculatorVideoMpeg(NavCollection* collection,
                                                                 SRStreamVES* owner)
    : Base(collection, owner), stream_(owner) {}

template <class Base>
void NavScanerCalculatorVideoMpeg<Base>::Init(const NavSeekPosition& request) {
  Base::Init(request);
  timeCodeRequest_ = request;
  // An unset GopTimeBase counts as 0. With a first time code of one hour (36,000,000,000), a
  // request for 5 s (50,000,000) gives the target 36,050,000,000.
  const RefTime base = stream_->GopTimeBase != TIME_NONE ? stream_->GopTimeBase : 0;
  if (request.time != TIME_NONE) timeCodeRequest_.time = WrapAdd(request.time, base);
}

template <class Base>
SPL::Result NavScanerCalculatorVideoMpeg<Base>::Calculate(int64_t* start, int64_t* stop) {
  SPL::Result r;
  if (this->InPreviousGopMode()) {
    r = this->FindPreviousGop();
  } else {
    const auto byPosition = [this] {
      return this->Root()->TimeSource == NTS_NONE || this->request_.kind == kSeekByByte;
    };
    const bool position = byPosition();
    const bool timeCodes = !position && this->Root()->TimeSource == NTS_GOP_TIME_CODES;
    if ((position ? this->request_.bytePosition : this->request_.time) == TIME_NONE) return rc::kFail;
    NavCollectionIterator unit;
    r = position    ? this->FindUnitByPosition(&unit)
        : timeCodes ? FindByTimeCode(&unit)
                    : this->FindUnitByTime(&unit);
    if (r == kStepDone) {
      // The time source is read again: the target unit's search may have lowered it.
      if (byPosition()) {
        r = this->FindGopByPosition(unit);
      } else if (this->Root()->TimeSource == NTS_GOP_TIME_CODES) {
        r = SearchByTimeCode(unit);
      } else {
        r = this->FindGopByTime(unit);
      }
    }
  }
  return this->Answer(r, start, stop);
}

template <class Base>
SPL::Result NavScanerCalculatorVideoMpeg<Base>::CheckTimeOrder(NavCollectionIterator* a,
                                                               NavCollectionIterator* b) {
  const NavCollectionUnit& ua = *(*a)->second;
  const NavCollectionUnit& ub = *(*b)->second;
  if (ua.kind != kUnitMpegPicture || ub.kind != kUnitMpegPicture) return rc::kFail;
  // Pictures stored in decoding order step back a little in time, so small steps pass. Times of 5
  // s and then 1 s at a higher position differ by 4 s and give up the time source.
  if (ua.position < ub.position && ua.time > ub.time && WrapSub(ua.time, ub.time) > kLargestStepBack) {
    this->Root()->TimeSource = NTS_NONE;
    return 1;
  }
  return 0;
}

template <class Base>
SPL::Result NavScanerCalculatorVideoMpeg<Base>::CollectGop(NavCollectionIterator it, NavGopMpeg* gop,
                                                           NavCollectionIterator* before,
                                                           NavCollectionIterator* after) {
  this->Propose(TIME_NONE, TIME_NONE);
  NavCollection& c = *this->collection_;
  MpegRules rules;
  const SPL::Result r =
      CollectWith(c, it, rules, gop, before, after, static_cast<int64_t>(this->Root()->Bitrate >> 3),
                  &this->proposedStart_, &this->proposedStop_,
                  [&](NavCollection& local) { NavCollectorMpeg(gop, *stream_).Collect(local); });
  if (r != kStepDone) return r;
  // The first GOP of the input restarts at its very beginning, with whatever headers precede it.
  NavCollectionIterator earlier;
  // The failed backward search leaves earlier on the first unit of the run. If that is c.begin(),
  // neither a picture nor an unparsed gap lies between it and the GOP; a run that begins later
  // keeps its own start position.
  const NavCollectionIterator cur = c.find(gop->GetStartKey());
  if (cur != c.end() && c.FindPrevOfKind(cur, &earlier, kUnitAnyPicture, true) != rc::kOk &&
      earlier == c.begin()) {
    gop->SetStartPosition(0);
  }
  return kStepDone;
}

template <class Base>
bool NavScanerCalculatorVideoMpeg<Base>::IsGopStartUsable(NavGopMpeg* gop) {
  const auto* first = dynamic_cast<const NavPictureMpeg*>(gop->At(0));
  if (!first) return false;
  if (first->pictureType == static_cast<uint32_t>(SPL_VES::PictureType::kI)) return true;
  // A stream that never shows an I picture refreshes through P pictures.
  return !stream_->HasIntraPictures && first->pictureType == static_cast<uint32_t>(SPL_VES::PictureType::kP);
}

// Bisects between two GOP headers. Once moved, a has a time code at or below the target and b one
// above it. Where the bytes between them are unparsed, the step proposes a range and returns; no
// bisection state is kept, so the next call starts again from both ends of the collection.
template <class Base>
SPL::Result NavScanerCalculatorVideoMpeg<Base>::FindByTimeCode(NavCollectionIterator* out) {
  NavCollection& c = *this->collection_;
  this->Propose(TIME_NONE, TIME_NONE);
  if (c.empty()) return rc::kFail;
  const RefTime target = timeCodeRequest_.time;

  NavCollectionIterator a;
  SPL::Result found = c.FindNextOfKind(c.begin(), &a, kUnitMpegGop, false);
  // A failed search stops on the last unit of a run. The next run is entered with advance false,
  // so that its first unit is examined too.
  while (found != rc::kOk) {
    if (a == c.end() || std::next(a) == c.end()) return rc::kFail;
    found = c.FindNextOfKind(std::next(a), &a, kUnitMpegGop, false);
  }
  if (target == (stream_->GopTimeBase != TIME_NONE ? stream_->GopTimeBase : 0)) {
    *out = a;
    return kStepDone;
  }
  NavCollectionIterator b;
  if (c.FindPrevOfKind(c.end(), &b, kUnitMpegGop, true) != rc::kOk) {
    // NOLINTNEXTLINE(misc-redundant-expression): end() and begin() are two ends, not one expression.
    if (b == c.end() || b == c.begin()) return rc::kFail;
    this->Propose(WrapSub(b->second->position, this->ByteRateBackoff()), TIME_NONE);
    return kStepProposed;
  }

  for (int step = 0; step < kMaxBisectionSteps; ++step) {
    if (a == b || a->first >= b->first) break;
    const SPL::Result order = CheckTimeCodeOrder(&a, &b);
    if (order < 0) return order;
    // Time codes that run backwards cannot be bisected. With the source at NTS_NONE, the next
    // Calculate takes the byte-position path.
    if (order != 0) {
      this->Root()->TimeSource = NTS_NONE;
      this->Propose(TIME_NONE, TIME_NONE);
      return kStepProposed;
    }
    NavCollectionIterator d;
    if (c.FindNextOfKind(a, &d, kUnitMpegGop, true) == rc::kOk && d == b) break;
    // Halving the difference instead of the sum avoids overflow: keys 1000 and 9000 give 5000. If
    // the unit after that key has no flag, the middle lies in a gap that must be read first.
    const int64_t mid = a->first + (b->first - a->first) / 2;
    bool contiguous = false;
    const NavCollectionIterator middle = c.UnitAfter(mid, &contiguous);
    if (!contiguous) {
      this->Propose(WrapSub(mid, kGapBackoff), TIME_NONE);
      return kStepProposed;
    }
    NavCollectionIterator e;
    if (c.FindNextOfKind(middle, &e, kUnitMpegGop, false) != rc::kOk) {
      if (e == c.end()) break;
      this->Propose(WrapSub(e->second->position, kGapBackoff), TIME_NONE);
      return kStepProposed;
    }
    if (e == b) {
      NavCollectionIterator p;
      // Between the middle and b there is no other GOP header, so the nearest one below b is
      // probed instead.
      if (c.FindPrevOfKind(b, &p, kUnitMpegGop, true) != rc::kOk) {
        // The run below B holds no other GOP header: scan from below its first unit.
        return this->ProposeBelowRun(p);
      }
      e = p;
    }
    if (e == a || e == b) break;
    const SPL_VES::VESGop* header = HeaderOf<SPL_VES::VESGop>(e);
    if (!header) return rc::kFail;
    const RefTime tc = stream_->TimeOfGop(*header);
    if (tc == target) {
      a = e;
      break;
    }
    // With a at 10 s, b at 50 s and a target of 25 s, a probe at 30 s becomes b, and a later one
    // at 20 s becomes a.
    if (tc > target) {
      b = e;
    } else {
      a = e;
    }
  }
  *out = a;
  return kStepDone;
}

template <class Base>
SPL::Result NavScanerCalculatorVideoMpeg<Base>::SearchByTimeCode(NavCollectionIterator unit) {
  return this->WalkToGop(unit, Base::WalkBy::kTimeCode, timeCodeRequest_.time);
}

// Time codes count up through a stream (6.3.8); a step back by seconds is an edit or a splice.
template <class Base>
SPL::Result NavScanerCalculatorVideoMpeg<Base>::CheckTimeCodeOrder(NavCollectionIterator* a,
                                                                   NavCollectionIterator* b) {
  const SPL_VES::VESGop* ha = HeaderOf<SPL_VES::VESGop>(*a);
  const SPL_VES::VESGop* hb = HeaderOf<SPL_VES::VESGop>(*b);
  if (!ha || !hb) return rc::kFail;
  const RefTime ta = stream_->TimeOfGop(*ha);
  const RefTime tb = stream_->TimeOfGop(*hb);
  // A step from 10 s back to 8 s passes; one from 10 s back to 6 s exceeds the limit and ends the
  // use of time codes.
  if (ta > tb && ta - tb > kLargestStepBack) {
    this->Root()->TimeSource = NTS_NONE;
    return 1;
  }
  return 0;
}

template class NavScanerCalculatorVideoMpeg<NavScanerCalculatorVideoBase<NavGopMpeg>>;
template class NavScanerCalculatorVideoMpeg<NavScanerCalculatorVideoBaseSpecial<NavGopMpeg>>;

}  // namespace DMX
