/*
 * Parses an SEI unit into a list of its payload types and, for buffering periods and picture
 * timing, into decoded records. The unit's body is first copied without emulation bytes into a
 * scratch buffer of fixed size, and ParseMessages then walks the messages there by their declared
 * sizes. Both decoded kinds depend on the sequence parameter set passed in, which says which
 * fields are present and how many bits they take.
 */
#include "stream_parsing/h264/h264_sei.h"

#include <algorithm>

#include "stream_parsing/core/base_parser.h"

namespace SPL_H264 {
namespace {

// Table D-1: NumClockTS by pic_struct, and the display duration in frame periods.
constexpr int32_t kNumClockTs[16] = {1, 1, 1, 2, 2, 3, 3, 2, 3, 0, 0, 0, 0, 0, 0, 0};
// Like the table above it has 16 entries, one for each value of the 4-bit pic_struct, so the index
// needs no range check.
constexpr float kRepeatFactor[16] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.5f, 1.5f, 2.0f,
                                     3.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
constexpr uint8_t kTrailingBits = 0x80;

// A payload type or size: a run of 0xFF bytes, each adding 255, then a last byte (7.3.2.3.1).
bool ReadExtendedByte(const uint8_t* rbsp, uint32_t length, uint32_t* pos, uint32_t* value) {
  *value = 0;
  // Example: FF FF 05 gives 255 + 255 + 5 = 515 and moves the position by three bytes.
  while (*pos < length && rbsp[*pos] == 0xFF) {
    *value += 255;
    ++*pos;
  }
  // The run of 0xFF reached the end of the data without its closing byte, so the number is
  // incomplete.
  if (*pos >= length) return false;
  *value += rbsp[(*pos)++];
  return true;
}

}  // namespace

bool H264PictureTiming::Parse(SPL::BitstreamReader& bits, const H264HdrSeqParSet& sps) {
  *this = H264PictureTiming();
  // False means there is nothing to store, not that the unit is bad: the caller passes over the
  // message and goes on.
  if (!sps.vui_parameters_present_flag || !sps.timing_info_present_flag) return false;
  if (sps.nal_hrd_parameters_present_flag || sps.vcl_hrd_parameters_present_flag) {
    // The NAL parameters take precedence when both sets are present. The field widths come from
    // the chosen set, and a wrong width would shift every later field.
    const H264HrdParameters& hrd = sps.nal_hrd_parameters_present_flag ? sps.nalHrd : sps.vclHrd;
    cpb_removal_delay = bits.Read(hrd.cpb_removal_delay_length_minus1 + 1);
    dpb_output_delay = bits.Read(hrd.dpb_output_delay_length_minus1 + 1);
  }
  if (sps.pic_struct_present_flag) {
    pic_struct = int32_t(bits.Read(4));
    NumClockTS = kNumClockTs[pic_struct];
    repeatFactor = kRepeatFactor[pic_struct];
    // Values 9 to 15 have no timestamp count in the table. Returning here leaves present at 0, and
    // the caller keeps its earlier timing.
    if (NumClockTS == 0) return false;
    const H264HrdParameters& hrd = sps.nal_hrd_parameters_present_flag ? sps.nalHrd : sps.vclHrd;
    for (int32_t i = 0; i < NumClockTS; ++i) {
      H264ClockTimestamp& ts = clockTimestamps[i];
      ts.clock_timestamp_flag = uint8_t(bits.ReadBit());
      // An absent timestamp takes one bit, and its entry keeps the defaults from the reset above.
      if (!ts.clock_timestamp_flag) continue;
      ts.ct_type = uint8_t(bits.Read(2));
      ts.nuit_field_based_flag = uint8_t(bits.ReadBit());
      ts.counting_type = uint8_t(bits.Read(5));
      ts.full_timestamp_flag = uint8_t(bits.ReadBit());
      ts.discontinuity_flag = uint8_t(bits.ReadBit());
      ts.cnt_dropped_flag = uint8_t(bits.ReadBit());
      ts.n_frames = uint8_t(bits.Read(8));
      if (ts.full_timestamp_flag) {
        ts.seconds_value = uint8_t(bits.Read(6));
        ts.minutes_value = uint8_t(bits.Read(6));
        ts.hours_value = uint8_t(bits.Read(5));
      } else {
        // In the short form each unit depends on the one before: minutes can follow only seconds,
        // and hours only minutes. Parts that are not sent keep their defaults.
        ts.seconds_flag = uint8_t(bits.ReadBit());
        if (ts.seconds_flag) {
          ts.seconds_value = uint8_t(bits.Read(6));
          ts.minutes_flag = uint8_t(bits.ReadBit());
          if (ts.minutes_flag) {
            ts.minutes_value = uint8_t(bits.Read(6));
            ts.hours_flag = uint8_t(bits.ReadBit());
            if (ts.hours_flag) ts.hours_value = uint8_t(bits.Read(5));
          }
        }
      }
      if (hrd.time_offset_length != 0) ts.time_offset = bits.Read(hrd.time_offset_length);
    }
  } else {
    pic_struct = 0;
  }
  present = 1;
  return true;
}

void H264BufferingPeriod::Parse(SPL::BitstreamReader& bits, const H264HdrSeqParSet& sps) {
  *this = H264BufferingPeriod();
  seq_parameter_set_id = bits.ReadUE();
  const auto readDelays = [&](const H264HrdParameters& hrd, uint32_t* count, uint32_t* delay,
                              uint32_t* offset) {
    *count = hrd.cpb_cnt_minus1 + 1;  // at most kMaxCpbCount: the parameter set was bounded
    const uint32_t length = hrd.initial_cpb_removal_delay_length_minus1 + 1;
    // Delay and offset alternate in the stream, one pair for each buffer, so they cannot be read
    // as two separate runs.
    for (uint32_t i = 0; i < *count; ++i) {
      delay[i] = bits.Read(length);
      offset[i] = bits.Read(length);
    }
  };
  if (sps.nal_hrd_parameters_present_flag) {
    readDelays(sps.nalHrd, &nalCount, nal_initial_cpb_removal_delay, nal_initial_cpb_removal_delay_offset);
  }
  if (sps.vcl_hrd_parameters_present_flag) {
    readDelays(sps.vclHrd, &vclCount, vcl_initial_cpb_removal_delay, vcl_initial_cpb_removal_delay_offset);
  }
  present = 1;
}

// A message takes at least three bytes (type, size, one payload byte), so the list never grows while
// parsing.
H264HdrSEI::H264HdrSEI() { payloadTypes.reserve(kScratchSize / 3 + 1); }

void H264HdrSEI::Reset() {
  // Clearing a vector keeps its capacity, so the constructor's reservation serves every later
  // unit. The decoded buffering period and timing are not cleared here; payloadTypes tells which
  // kinds the current unit brought.
  payloadTypes.clear();
  SPL::BaseHeaderSimple::Reset();
}

// The messages cannot be decoded without a sequence parameter set, so this overload clears the
// list and reports failure.
bool H264HdrSEI::Parse(const uint8_t*, uint32_t) {
  Reset();
  return false;
}

bool H264HdrSEI::Parse(const uint8_t* data, uint32_t size, const H264HdrSeqParSet& sps) {
  Reset();
  static_cast<H264NalFields&>(*this) = H264NalFields{};
  startCodeLength = StartCodeLength(data, size);
  if (startCodeLength == 0 || size <= startCodeLength) return false;
  const uint8_t header = data[startCodeLength];
  SetHeaderByte(header);
  if (Type() != NalUnitType::kSei || (header & kForbiddenZeroBit) || !sps.IsValid()) return false;

  const uint8_t* body = data + startCodeLength + 1;
  // Bounds the copy to the scratch buffer on the stack, however far the given range runs.
  const uint32_t available = std::min(size - startCodeLength - 1, kScratchSize);
  uint8_t rbsp[kScratchSize];
  uint32_t written = 0;
  const uint32_t taken = SPL::BaseParser::RemoveEmulationBytes(body, available, rbsp, &written);
  // The unit was cut by the scratch size, not ended by the next start code: a message that runs past the
  // bytes examined is not an error of the stream.
  const bool cut = taken == available && available == kScratchSize;
  return ParseMessages(rbsp, written, cut, sps);
}

// sei_rbsp(), 7.3.2.3: messages while bytes remain.
bool H264HdrSEI::ParseMessages(const uint8_t* rbsp, uint32_t length, bool cut, const H264HdrSeqParSet& sps) {
  uint32_t pos = 0;
  while (pos < length) {
    // Tested only at a message boundary; the same byte inside a payload is skipped with that
    // payload.
    if (rbsp[pos] == kTrailingBits) break;
    uint32_t type = 0;
    uint32_t payloadSize = 0;
    if (!ReadExtendedByte(rbsp, length, &pos, &type) || !ReadExtendedByte(rbsp, length, &pos, &payloadSize)) {
      if (cut) break;
      return false;
    }
    if (payloadSize == 0) break;
    // Written as a subtraction because pos + payloadSize could overflow; pos is never beyond
    // length here.
    if (payloadSize > length - pos) {
      if (cut) break;
      return false;  // a message that claims more than its unit holds
    }
    if (type > uint32_t(SeiPayloadType::kLastKnown)) return true;  // parsed, but not valid
    SPL::BitstreamReader bits(false);
    // The reader is limited to this payload, so a message that is too short shows as an overrun
    // and does not take bits from the next one.
    bits.Init(rbsp + pos, payloadSize);
    if (type == uint32_t(SeiPayloadType::kBufferingPeriod)) {
      // Decoded into a local first, so that an overrun leaves the stored period as it was.
      H264BufferingPeriod period;
      period.Parse(bits, sps);
      if (bits.Overrun()) return false;
      bufferingPeriod = period;
      payloadTypes.push_back(type);
    } else if (type == uint32_t(SeiPayloadType::kPicTiming)) {
      H264PictureTiming timing;
      const bool stored = timing.Parse(bits, sps);
      if (bits.Overrun()) return false;
      if (stored) {
        pictureTiming = timing;
        payloadTypes.push_back(type);
      }
    } else {
      payloadTypes.push_back(type);
    }
    // Advances by the declared size, not by the bits read, so payload bytes the decoders leave
    // unread do not disturb the next message.
    pos += payloadSize;
  }
  // Also reached when the loop stopped early at a cut; the messages completed before it count.
  return SetValid(true);
}

bool H264HdrSEI::HasPayloadType(uint32_t type) const {
  return std::find(payloadTypes.begin(), payloadTypes.end(), type) != payloadTypes.end();
}

}  // namespace SPL_H264
