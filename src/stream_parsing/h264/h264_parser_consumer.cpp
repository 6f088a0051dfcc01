#include "stream_parsing/h264/h264_parser_consumer.h"

#include "stream_parsing/h264/h264_stream_descriptor.h"

namespace SPL_H264 {

// Each header kind takes units of its own type only, so the type byte picks the one to try; the result is
// that of trying slice, SEI, delimiter, sequence and picture parameter set and filler in turn.
SPL::BaseEvent* H264ParserConsumer::Consume(int64_t position, const uint8_t* unit, uint32_t size) {
  const uint8_t codeLength = StartCodeLength(unit, size);
  if (codeLength == 0 || size <= codeLength) return nullptr;
  switch (NalUnitType(unit[codeLength] & 31)) {
    case NalUnitType::kNonIdrSlice:
    case NalUnitType::kIdrSlice:
      if (sps_.IsValid() && pps_.IsValid() && slice_.Parse(unit, size, sps_, pps_)) {
        return Fill(sliceEvent_, slice_, position, unit, size);
      }
      return nullptr;
    case NalUnitType::kSei:
      if (sps_.IsValid() && sei_.Parse(unit, size, sps_)) return Fill(seiEvent_, sei_, position, unit, size);
      return nullptr;
    case NalUnitType::kAccessUnitDelimiter:
      if (accessUD_.Parse(unit, size)) return Fill(accessUDEvent_, accessUD_, position, unit, size);
      return nullptr;
    case NalUnitType::kSequenceParameterSet:
      if (Replace(sps_, scratchSps_, [&](H264HdrSeqParSet& s) { return s.Parse(unit, size); })) {
        return Fill(spsEvent_, sps_, position, unit, size);
      }
      return nullptr;
    case NalUnitType::kPictureParameterSet:
      if (Replace(pps_, scratchPps_, [&](H264HdrPictParSet& p) { return p.Parse(unit, size); })) {
        return Fill(ppsEvent_, pps_, position, unit, size);
      }
      return nullptr;
    case NalUnitType::kFillerData:
      if (filler_.Parse(unit, size)) return Fill(fillerEvent_, filler_, position, unit, size);
      return nullptr;
    default:
      return nullptr;
  }
}

// The slice first, and when it does not parse the parameter sets, as on the path with start codes.
SPL::BaseEvent* H264ParserConsumer::ConsumeNALU(int64_t position, const uint8_t* nal, uint32_t size) {
  if (size == 0) return nullptr;
  switch (NalUnitType(nal[0] & 31)) {
    case NalUnitType::kNonIdrSlice:
    case NalUnitType::kIdrSlice:
      if (sps_.IsValid() && pps_.IsValid() && slice_.ParseNALU(nal, size, sps_, pps_)) {
        return Fill(sliceEvent_, slice_, position, nal, size);
      }
      return nullptr;
    case NalUnitType::kSequenceParameterSet:
      if (Replace(sps_, scratchSps_, [&](H264HdrSeqParSet& s) { return s.ParseNALU(nal, size); })) {
        return Fill(spsEvent_, sps_, position, nal, size);
      }
      return nullptr;
    case NalUnitType::kPictureParameterSet:
      if (Replace(pps_, scratchPps_, [&](H264HdrPictParSet& p) { return p.ParseNALU(nal, size); })) {
        return Fill(ppsEvent_, pps_, position, nal, size);
      }
      return nullptr;
    default:
      return nullptr;
  }
}

void H264ParserConsumer::SetParameterSets(const H264StreamDescriptor& descriptor) {
  sps_ = descriptor.sps;
  pps_ = descriptor.pps;
}

}  // namespace SPL_H264
