// The sink through which one registry stream records what the navigation parser finds in it: each handled
// notification becomes one unit of the stream's collection, keyed by the header's byte position and
// holding a copy of the header. For each parsed byte range the seek scan brackets the notifications with
// MarkScanStart and MarkScanned, which keep the contiguous flags and the scanned-range markers that let
// every later search tell parsed bytes from unparsed ones. The bare base stores markers only (streams of
// no navigable kind); the codec scanners add the notifications of their syntax. Embedded in its registry
// entry's navigation holder; the collection is the entry's.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "navigation/collection/nav_collection.h"
#include "navigation/parser/nav_parser_notify.h"
#include "stream_parsing/core/result_codes.h"

namespace DMX {

// The last parameter set that a scanner stored, to which equal later ones are joined. Equality is that of
// the parsed header's bytes: the parser refills one header object in place, so a repeated set reads alike.
template <class Header>
class NavSharedHeaders {
 public:
  // Throws std::bad_alloc when no copy can be made; the last set stays as it was then.
  std::shared_ptr<const Header> Get(const Header& h) {
    const auto* bytes = static_cast<const unsigned char*>(static_cast<const void*>(&h));
    if (last_ && std::memcmp(image_.data(), bytes, sizeof(Header)) == 0) return last_;
    // Both made before either is kept: an image without its copy would compare against nothing.
    std::shared_ptr<const Header> copy = std::make_shared<const Header>(h);
    std::vector<unsigned char> image(bytes, bytes + sizeof(Header));
    last_ = std::move(copy);
    image_ = std::move(image);
    return last_;
  }

 private:
  std::shared_ptr<const Header> last_;
  std::vector<unsigned char> image_;
};

class NavScanerBase : public NavParserNotify {
 public:
  NavScanerBase(const SPL::StreamKey* key, NavCollection* collection)
      : NavParserNotify(key), collection_(collection) {}

  // The parser was repositioned: the next unit stored starts a new stretch.
  void Reset() override;
  // The parser stands at position and the range is about to be parsed: when it continues a parsed run, the
  // units that follow are reachable from it; otherwise a marker records where the range began.
  virtual SPL::Result MarkScanStart(int64_t position);
  // [from, to] was parsed without interruption: everything after from and up to to is reachable, and to
  // carries a marker unless a unit stands there. kFalse (nothing changed) when from is not below to.
  virtual SPL::Result MarkScanned(int64_t from, int64_t to);
  // The keys of the first and last units stored since the last Reset, TIME_NONE when none.
  void GetScannedExtent(int64_t* first, int64_t* last) const {
    *first = first_;
    *last = last_;
  }
  NavCollection* GetCollection() const { return collection_; }

 protected:
  // One unit for a header at unitPosition, placed at its packet; dropped when no memory can be had.
  // True when it was stored.
  template <class Header>
  bool Record(int64_t unitPosition, int64_t packetPosition, const Header* header, uint32_t kind,
              SPL::RefTime time = SPL::TIME_NONE) {
    return Store(unitPosition,
                 std::unique_ptr<NavCollectionUnit>(new (std::nothrow) NavCollectionUnitTemplate<Header>(
                     packetPosition, kind, time, *header)));
  }
  // The same for a parameter set, which shares the copy of an equal one stored before.
  template <class Header>
  bool RecordShared(NavSharedHeaders<Header>& shared, int64_t unitPosition, int64_t packetPosition,
                    const Header* header, uint32_t kind) {
    std::shared_ptr<const Header> copy;
    try {
      copy = shared.Get(*header);
    } catch (const std::bad_alloc&) {
      return false;  // dropped like any unit that finds no memory
    }
    return Store(unitPosition,
                 std::unique_ptr<NavCollectionUnit>(new (std::nothrow) NavCollectionUnitTemplate<Header>(
                     packetPosition, kind, SPL::TIME_NONE, std::move(copy))));
  }
  // A PES packet: a plain unit keyed by the packet's position.
  void RecordPacket(int64_t packetPosition, SPL::RefTime time);
  // After each stored unit.
  void NoteUnit(int64_t key);

 private:
  // Takes the unit into the collection; false (the unit gone) when it is null or the map cannot grow.
  bool Store(int64_t key, std::unique_ptr<NavCollectionUnit> unit);
  // A scanned-range marker at position; false when no memory can be had.
  bool StoreMarker(int64_t position, bool contiguous);

  NavCollection* collection_;
  bool contiguous_ = false;  // the next unit follows the previous one without a gap in the parse
  // Where this range's start marker stands (TIME_NONE when it has none): a unit stored there takes the
  // marker's place and keeps its flag, since the bytes before the range were not parsed.
  int64_t startMarker_ = SPL::TIME_NONE;
  int64_t first_ = SPL::TIME_NONE;
  int64_t last_ = SPL::TIME_NONE;
};

}  // namespace DMX
