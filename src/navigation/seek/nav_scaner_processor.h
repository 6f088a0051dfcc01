// The seek scan loop: it drives every registry stream's seek calculator over the private navigation parser.
// Each calculator proposes the byte range it needs parsed next; the loop positions the parser there, reads
// chunk after chunk while the streams' scanners collect headers, marks what was parsed, and asks again, until
// the calculator has written its stream's seek result. The lead stream (the first video stream, else the
// first stream) is searched for the request, then every other stream from the lead's anchor, so that all
// restart together. The navigation manager builds one per operation, under its navigation lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "navigation/calculators/nav_seek_position.h"
#include "stream_parsing/core/media_time.h"
#include "stream_parsing/core/result_codes.h"

namespace DMX {

class NavParser;
class SRRoot;
class SRStream;

// "Not found" (VFW_E_NOT_FOUND): a reverse-play step found no earlier group of pictures.
inline constexpr SPL::Result kNavNotFound = int32_t(0x80040216);

class NavScanerProcessor {
 public:
  NavScanerProcessor(SRRoot* registry, NavParser* parser) : registry_(registry), parser_(parser) {}
  NavScanerProcessor(const NavScanerProcessor&) = delete;
  NavScanerProcessor& operator=(const NavScanerProcessor&) = delete;
  virtual ~NavScanerProcessor() = default;

  // kOk with every stream's seek result written, or a failure.
  SPL::Result Search(const NavSeekPosition& target);
  // The search, then the first step back of reverse play.
  SPL::Result SearchReverse(const NavSeekPosition& target);
  // One group of pictures back from where the video streams last were; kNavNotFound when there is none.
  SPL::Result PreviousGop();

  using StreamList = std::vector<SRStream*>;
  // Video is told by the entry's syntax, so raw video and PVA inputs, whose keys carry no video stream_id,
  // have a video lead too.
  static bool IsVideo(const SRStream* stream);
  static SRStream* SelectLeadStream(const StreamList& streams);
  static StreamList CollectOtherStreams(const StreamList& streams, const SRStream* lead);

 private:
  // Gives the search's starting time source back when the search fell back from timestamps; run however
  // the search ends, an exception included.
  void EndFallBack();
  SPL::Result SearchCore(const NavSeekPosition& target, const StreamList& streams);
  SPL::Result ScanLeadStream(const NavSeekPosition& target, const StreamList& streams, SRStream* lead);
  // One attempt of the lead scan; kRestart when the time source changed and the search must start over.
  SPL::Result ScanLeadAttempt(const NavSeekPosition& target, const StreamList& streams, SRStream* lead);
  SPL::Result ScanFollowerStreams(const StreamList& streams, const StreamList& followers,
                                  int64_t leadPosition, SPL::RefTime leadTime);
  SPL::Result ScanFollower(const StreamList& streams, SRStream* follower, int64_t leadPosition,
                           SPL::RefTime leadTime);
  // Positions the parser at start and tells every scanner; start below 0 reads from 0.
  SPL::Result BeginRange(const StreamList& streams, int64_t* start);
  // The furthest header any scanner reached since the parser's last seek, else the parser's position.
  int64_t ReachedOrPosition(const StreamList& streams) const;

  static void GetScannedExtent(const StreamList& streams, int64_t* first, int64_t* last);
  static void MarkScanned(const StreamList& streams, int64_t from, int64_t to);

  // Ends the search if the calculator proposes a range once more while nothing was added to any collection
  // since it last proposed it: reading it again would find nothing new.
  class RepeatGuard {
   public:
    explicit RepeatGuard(const StreamList& streams) : streams_(streams) {}
    bool IsRepeat(int64_t start, int64_t stop);

   private:
    struct Range {
      int64_t start;
      int64_t stop;
    };
    const StreamList& streams_;
    size_t units_ = SIZE_MAX;
    std::vector<Range> proposed_;
  };

  SRRoot* registry_;
  NavParser* parser_;
  std::recursive_mutex lock_;
  // The time source the current search began with, and whether the loop itself lowered it because a
  // calculator failed under timestamps: such a fall-back lasts for this search only.
  uint32_t searchTimeSource_ = 0;
  bool fellBack_ = false;
};

}  // namespace DMX
