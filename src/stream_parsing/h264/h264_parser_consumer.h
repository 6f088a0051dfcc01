// The header stage of H.264: tries the unit kinds in a fixed order and keeps the last good sequence and
// picture parameter sets, which nothing resets, so that slices parse from the first unit on. A second entry
// takes NAL units without start codes (length-prefixed streams). Embedded by value in its processor.
#pragma once

#include <cstdint>

#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_parser_consumer.h"
#include "stream_parsing/h264/h264_nal_unit.h"
#include "stream_parsing/h264/h264_pict_par_set.h"
#include "stream_parsing/h264/h264_sei.h"
#include "stream_parsing/h264/h264_seq_par_set.h"
#include "stream_parsing/h264/h264_slice.h"

namespace SPL_H264 {

class H264StreamDescriptor;

class H264ParserConsumer : public SPL::BaseParserConsumer {
 public:
  // unit at a start code; size runs to the end of the scanned range.
  SPL::BaseEvent* Consume(int64_t position, const uint8_t* unit, uint32_t size) override;
  // nal at the NAL header byte. Only slices and parameter sets yield events on this path.
  virtual SPL::BaseEvent* ConsumeNALU(int64_t position, const uint8_t* nal, uint32_t size);
  // The kept parameter sets survive every reset.
  void Reset() override {}

  void SetParameterSets(const H264StreamDescriptor& descriptor);
  // The kept sets, for carriers that prime them from a decoder configuration.
  H264HdrSeqParSet& SeqParSet() { return sps_; }
  H264HdrPictParSet& PictParSet() { return pps_; }

 private:
  template <class Header>
  static SPL::BaseEvent* Fill(SPL::BaseEventParser<Header>& event, const Header& header, int64_t position,
                              const uint8_t* data, uint32_t size) {
    event.header = &header;
    event.Set(position, data, size, 0);
    return &event;
  }
  // Parses a parameter set into the scratch record and keeps it only when it parsed.
  template <class Header, class ParseFn>
  static bool Replace(Header& kept, Header& scratch, ParseFn parse) {
    if (!parse(scratch)) return false;
    kept = scratch;
    return true;
  }

  H264HdrSeqParSet sps_;
  H264HdrPictParSet pps_;
  H264HdrSEI sei_;
  H264HdrSlice slice_;
  H264HdrAccessUD accessUD_;
  H264HdrFiller filler_;
  H264HdrSeqParSet scratchSps_;
  H264HdrPictParSet scratchPps_;
  SPL::BaseEventParser<H264HdrSeqParSet> spsEvent_;
  SPL::BaseEventParser<H264HdrPictParSet> ppsEvent_;
  SPL::BaseEventParser<H264HdrSEI> seiEvent_;
  SPL::BaseEventParser<H264HdrSlice> sliceEvent_;
  SPL::BaseEventParser<H264HdrAccessUD> accessUDEvent_;
  SPL::BaseEventParser<H264HdrFiller> fillerEvent_;
};

}  // namespace SPL_H264
