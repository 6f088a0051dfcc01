// The headers that navigation found in one stream, by the byte position of each header. The scanners add
// units while the navigation parser reads a byte range; the analysis, the seek calculators and the GOP
// collectors search them. Ranges are parsed in any order, so every unit says whether it was reached by one
// uninterrupted parse from its predecessor, and every search stops at a unit that was not: nothing is
// concluded across bytes that were never parsed. The collection owns its units (Clear deletes them).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "stream_parsing/core/media_time.h"
#include "stream_parsing/core/result_codes.h"

namespace SPL_VES {
class VESSeqHdr;
}
namespace SPL_H264 {
class H264HdrSeqParSet;
class H264HdrPictParSet;
}  // namespace SPL_H264
namespace SPL_MPEG4 {
class MPEG4HdrVidObjLayer;
}
namespace SPL_VC1 {
class VC1HdrSequenceLayer;
}

namespace DMX {

// What a unit records.
enum NavUnitKind : uint32_t {
  kUnitScanMarker = 1,       // a parsed range began or ended here; no header
  kUnitAnyPicture = 2,       // search argument only: kinds 5, 13, 17, 19, 21
  kUnitPesPacket = 3,        // a PES packet, timed by its PTS
  kUnitMpegPicture = 5,      // MPEG-1/2 picture header
  kUnitMpegPictureExt = 6,   // MPEG-2 picture coding extension
  kUnitMpegSequence = 7,     // MPEG-1/2 sequence header
  kUnitMpegSequenceExt = 8,  // MPEG-2 sequence extension
  kUnitMpegGop = 9,          // group-of-pictures header
  kUnitH264Sps = 10,
  kUnitH264Pps = 11,
  kUnitH264Sei = 12,
  kUnitH264Slice = 13,
  kUnitH264Delimiter = 14,
  kUnitMpeg4Object = 15,
  kUnitMpeg4Layer = 16,
  kUnitMpeg4Plane = 17,
  kUnitMpeg4Sequence = 18,
  kUnitH263Picture = 19,
  kUnitVc1EntryPoint = 20,
  kUnitVc1Picture = 21,
  kUnitVc1Sequence = 22,
  kUnitMpegAudio = 23,
  kUnitAc3 = 24,
  kUnitAac = 25,
};

constexpr bool IsPictureKind(uint32_t kind) {
  return kind == kUnitMpegPicture || kind == kUnitH264Slice || kind == kUnitMpeg4Plane ||
         kind == kUnitH263Picture || kind == kUnitVc1Picture;
}
constexpr bool KindMatches(uint32_t unitKind, uint32_t wanted) {
  return unitKind == wanted || (wanted == kUnitAnyPicture && IsPictureKind(unitKind));
}

class NavCollectionVisitor;

class NavCollectionUnit {
 public:
  NavCollectionUnit(int64_t position, uint32_t kind, SPL::RefTime time)
      : kind(kind), position(position), time(time) {}
  virtual ~NavCollectionUnit() = default;
  // Hands the unit to the visitor operation of its header kind.
  virtual void Accept(int64_t key, NavCollectionVisitor* visitor);

  uint32_t kind;
  bool contiguous = false;
  int64_t position;   // start of the packet that carried the header (the header itself without packets)
  SPL::RefTime time;  // the picture's or packet's presentation time, or TIME_NONE
};

// Parameter sets repeat unchanged all through a stream (an H.264 sequence parameter set is close to 3 KB):
// the units of equal ones share one copy, which the scanners decide.
template <typename Header>
inline constexpr bool kNavSharedHeader = false;
template <>
inline constexpr bool kNavSharedHeader<SPL_VES::VESSeqHdr> = true;
template <>
inline constexpr bool kNavSharedHeader<SPL_H264::H264HdrSeqParSet> = true;
template <>
inline constexpr bool kNavSharedHeader<SPL_H264::H264HdrPictParSet> = true;
template <>
inline constexpr bool kNavSharedHeader<SPL_MPEG4::MPEG4HdrVidObjLayer> = true;
template <>
inline constexpr bool kNavSharedHeader<SPL_VC1::VC1HdrSequenceLayer> = true;

// Where a unit keeps its header: a member copy, or a shared copy for the parameter sets. Either way the
// unit reads it as `header`.
template <typename Header, bool Shared = kNavSharedHeader<Header>>
struct NavHeaderHolder {
  explicit NavHeaderHolder(const Header& h) : header(h) {}
  Header header;
};
template <typename Header>
struct NavHeaderHolder<Header, true> {
  explicit NavHeaderHolder(std::shared_ptr<const Header> h) : shared(std::move(h)), header(*shared) {}
  explicit NavHeaderHolder(const Header& h) : NavHeaderHolder(std::make_shared<const Header>(h)) {}
  std::shared_ptr<const Header> shared;
  const Header& header;
};

// A unit that keeps a member-wise copy of the parsed header it was made from. The visitor has one overload
// per header type; Accept picks it by the header's static type.
template <typename Header>
class NavCollectionUnitTemplate final : public NavCollectionUnit, public NavHeaderHolder<Header> {
 public:
  template <typename H>
  NavCollectionUnitTemplate(int64_t position, uint32_t kind, SPL::RefTime time, H&& h)
      : NavCollectionUnit(position, kind, time), NavHeaderHolder<Header>(std::forward<H>(h)) {}
  void Accept(int64_t key, NavCollectionVisitor* visitor) override;

  using NavHeaderHolder<Header>::header;
};

using NavCollectionMap = std::map<int64_t, NavCollectionUnit*>;
using NavCollectionIterator = NavCollectionMap::iterator;

class NavCollection : public NavCollectionMap {
 public:
  NavCollection() = default;
  NavCollection(const NavCollection&) = delete;
  NavCollection& operator=(const NavCollection&) = delete;
  // Frees the map only: a local collection borrows units, an owner calls Clear first.
  virtual ~NavCollection() = default;

  // Takes ownership, also when the map cannot grow (std::bad_alloc, the unit deleted). A set contiguous
  // flag at the key survives a replacement.
  void AddUnit(int64_t key, std::unique_ptr<NavCollectionUnit> unit, bool contiguous);
  void AddUnit(int64_t key, NavCollectionUnit* unit, bool contiguous) {
    AddUnit(key, std::unique_ptr<NavCollectionUnit>(unit), contiguous);
  }
  void Clear();

  // Searches: S_OK (0) when a unit was found, S_FALSE (1) when not; *out is always written. With advance the
  // search begins with the neighbour of from. Forward searches never move onto a unit whose flag is clear.
  virtual SPL::Result FindNextOfKind(NavCollectionIterator from, NavCollectionIterator* out, uint32_t kind,
                                     bool advance);
  virtual SPL::Result NextDataUnit(NavCollectionIterator from, NavCollectionIterator* out, bool advance);
  virtual SPL::Result FindPrevOfKind(NavCollectionIterator from, NavCollectionIterator* out, uint32_t kind,
                                     bool advance);
  virtual SPL::Result PrevDataUnit(NavCollectionIterator from, NavCollectionIterator* out, bool advance);
  virtual SPL::Result NextTimedUnit(NavCollectionIterator from, NavCollectionIterator* out, bool advance);
  virtual SPL::Result PrevTimedUnit(NavCollectionIterator from, NavCollectionIterator* out, bool advance);
  // True when every unit from first up to (not including) last has its flag; first's own flag counts.
  virtual bool IsContiguous(NavCollectionIterator first, NavCollectionIterator last);
  // The first unit after key, and whether it continues the run.
  virtual NavCollectionIterator UnitAfter(int64_t key, bool* contiguous);

 private:
  // Forward walk shared by the kind and data searches.
  template <typename Match>
  SPL::Result SearchForward(NavCollectionIterator from, NavCollectionIterator* out, bool advance,
                            Match match);
};

}  // namespace DMX
