// A stand-in for the seek scan loop and a stream's header scanner, so that a calculator can be driven over
// an input whose units are known: the input is a list of packets (those of the calculator's stream become
// PES-packet units of its collection, the others only move the furthest header seen, as other streams'
// scanners do), read in 64 KB chunks from wherever a proposed range starts. Ranges are bracketed with the
// scanner's start and scanned marks, and continued or ended by the loop's rules, so that every gap, marker
// and re-read that the real loop would make is made here too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "navigation/calculators/nav_scaner_calculator.h"
#include "navigation/collection/nav_collection.h"

namespace vqtest::calc {

struct Packet {
  int64_t position = 0;
  SPL::RefTime time = SPL::TIME_NONE;
  bool ours = true;  // belongs to the calculator's stream
};

// A collection that owns its units.
class OwnedCollection : public DMX::NavCollection {
 public:
  ~OwnedCollection() override { Clear(); }
  void Add(int64_t key, uint32_t kind, SPL::RefTime time, bool contiguous) {
    AddUnit(key, new DMX::NavCollectionUnit(key, kind, time), contiguous);
  }
  // What the whole-input pass at connection leaves: every packet of the stream, one uninterrupted run.
  void FillWhole(const std::vector<Packet>& packets) {
    bool first = true;
    for (const Packet& p : packets) {
      if (!p.ours) continue;
      Add(p.position, DMX::kUnitPesPacket, p.time, !first);
      first = false;
    }
  }
};

class ScanEmulation {
 public:
  static constexpr int64_t kChunk = 0x10000;
  // A search that asks this often has not ended.
  static constexpr int kAskLimit = 20000;

  ScanEmulation(OwnedCollection& collection, std::vector<Packet> input, int64_t length)
      : c_(collection), input_(std::move(input)), length_(length) {}

  struct Outcome {
    SPL::Result result = 0;
    int ranges = 0;  // seeks of the parser
    int chunks = 0;
    bool ended = true;
  };

  // The lead's loop (Calculate) or a follower's (CalculateFrom with the lead's anchor).
  Outcome RunLead(DMX::NavScanerCalculator& calc) {
    return Run([&](int64_t* s, int64_t* e) { return calc.Calculate(s, e); }, false);
  }
  Outcome RunFollower(DMX::NavScanerCalculator& calc, int64_t anchorPosition, SPL::RefTime anchorTime) {
    return Run([&](int64_t* s, int64_t* e) { return calc.CalculateFrom(s, e, anchorPosition, anchorTime); },
               true);
  }

 private:
  using Ask = std::function<SPL::Result(int64_t*, int64_t*)>;

  Outcome Run(const Ask& ask, bool follower) {
    Outcome out;
    int asks = 0;
    for (;;) {
      int64_t start = SPL::TIME_NONE, stop = 0;
      SPL::Result r = ask(&start, &stop);
      if (++asks > kAskLimit) return out.ended = false, out;
      if (r != 0) return out.result = r < 0 ? r : 0, out;
      // A calculator that lowered the time source asks for no range: the loop starts the search again.
      if (start == SPL::TIME_NONE) continue;
      start = std::max<int64_t>(start, 0);
      Seek(start);
      ++out.ranges;
      MarkScanStart(start);
      int64_t markFrom = start;
      for (;;) {
        const bool more = ReadChunk();
        ++out.chunks;
        if (!more) break;
        const int64_t reached = last_ == SPL::TIME_NONE ? position_ : last_;
        if (last_ != SPL::TIME_NONE && reached > stop) break;
        MarkScanned(markFrom, reached);
        if (markFrom < reached) markFrom = reached - 1;
        int64_t start2 = SPL::TIME_NONE, stop2 = 0;
        r = ask(&start2, &stop2);
        if (++asks > kAskLimit) return out.ended = false, out;
        if (r != 0) break;
        start2 = std::max<int64_t>(start2, 0);
        const bool continues =
            start2 >= start && start2 <= stop && start2 <= reached && (!follower || stop2 == stop);
        if (!continues) break;
      }
      MarkScanned(start, last_ == SPL::TIME_NONE ? position_ : last_);
    }
  }

  void Seek(int64_t p) {
    position_ = p;
    contiguous_ = false;
    last_ = SPL::TIME_NONE;
  }
  // One chunk; false once the input has ended (the chunk that reaches the end is still parsed).
  bool ReadChunk() {
    if (position_ >= length_) return false;
    const int64_t end = std::min(position_ + kChunk, length_);
    for (const Packet& p : input_) {
      if (p.position < position_ || p.position >= end) continue;
      if (p.ours) {
        c_.AddUnit(p.position, new DMX::NavCollectionUnit(p.position, DMX::kUnitPesPacket, p.time),
                   contiguous_);
        contiguous_ = true;
      }
      last_ = p.position;
    }
    position_ = end;
    return position_ < length_;
  }
  // The scanner's marks, by the rules of the collection's owner.
  void MarkScanStart(int64_t p) {
    auto u = c_.lower_bound(p);
    if (u != c_.end() && u != c_.begin() && u->second->position >= p && u->second->contiguous) {
      contiguous_ = true;
      return;
    }
    if (u != c_.end() && u->first == p) return;
    c_.Add(p, DMX::kUnitScanMarker, SPL::TIME_NONE, contiguous_);
    contiguous_ = true;
  }
  void MarkScanned(int64_t from, int64_t to) {
    if (from >= to) return;
    for (auto it = c_.upper_bound(from); it != c_.end() && it->first <= to; ++it)
      it->second->contiguous = true;
    if (c_.find(to) == c_.end()) c_.Add(to, DMX::kUnitScanMarker, SPL::TIME_NONE, true);
  }

  OwnedCollection& c_;
  std::vector<Packet> input_;
  int64_t length_;
  int64_t position_ = 0;
  bool contiguous_ = false;
  int64_t last_ = SPL::TIME_NONE;
};

}  // namespace vqtest::calc
