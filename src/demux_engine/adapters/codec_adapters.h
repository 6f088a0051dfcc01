// The codec adapters: carriers that also run their payload through the library's parser of the codec, add
// up the durations of the frames or pictures found, and leave the running total (the media clock) in the
// carrier, which passes it on with the next delivery that carries a PTS. The time supervision compares it
// with the PTS to tell a jump from a gap. One class template per codec over the three carriers; only the
// program-stream carrier hands its payload to them (the MPEG-1 system and PVA carriers call no hook, so an
// adapter over them delivers exactly as its carrier does). Created by the stream detector; children of the
// system stream like any carrier.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "demux_engine/adapters/adapter_helpers.h"
#include "demux_engine/adapters/unit_scanner.h"
#include "stream_parsing/aac/aac_parser.h"
#include "stream_parsing/aac/aac_parser_consumer.h"
#include "stream_parsing/aac/aac_stream_descriptor.h"
#include "stream_parsing/ac3/ac3_parser.h"
#include "stream_parsing/ac3/ac3_parser_consumer.h"
#include "stream_parsing/core/media_time.h"
#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/h264/h264_parser.h"
#include "stream_parsing/h264/h264_parser_consumer.h"
#include "stream_parsing/h264/h264_state_slices.h"
#include "stream_parsing/h264/h264_stream_descriptor.h"
#include "stream_parsing/lpcm/lpcm_header.h"
#include "stream_parsing/mpeg_audio/aes_parser.h"
#include "stream_parsing/mpeg_audio/aes_parser_consumer.h"
#include "stream_parsing/mpeg_video/ves_parser.h"
#include "stream_parsing/mpeg_video/ves_parser_consumer.h"

namespace DMX {

class DataDispatcher;
class OutputStream;

inline constexpr SPL::RefTime kDefaultFrameDuration = 333'333;

// What every adapter shares: the carrier, the processor over the codec's helper, and the reset. A payload
// of a PES packet may end anywhere: in the middle of a frame, whose rest the parser is told to step over at
// the next payload (the audio helpers take whole frames), or in the middle of a header, which is completed
// with the next payload's first bytes in a small buffer of its own. A header is counted once: one found
// again at or before the position of the last one counted (the rest of a header kept for completion) is not.
template <class Carrier, class Parser, class Consumer, class Helper>
class DCodecAdapter : public Carrier, public Helper::Notify {
 public:
  DCodecAdapter(const SPL::StreamKey& key, SPL::BaseStreamDetector* descriptor, DataDispatcher* dispatcher,
                OutputStream* pin, uint32_t skip)
      : Carrier(key, descriptor, dispatcher, pin, skip) {
    processor_.GetStream().SetNotify(this);
  }

  void OnPayload(int64_t position, const uint8_t* data, uint32_t len, bool /*packetStart*/) override {
    if (!parsing_ || len == 0) return;
    const uint32_t offset = stitchLength_ ? Stitch(data, len) : TakeCarry(len);
    if (offset < len) Run(position + offset, data + offset, len - offset);
  }
  // The clock back to its start, the carrier's reset, and the parser forgets any partial unit.
  void Reset() override {
    ResetTiming();
    Carrier::Reset();
    processor_.ResetParser();
    carry_ = 0;
    stitchLength_ = 0;
    lastUnit_ = INT64_MIN;
  }
  virtual void ResetTiming() = 0;

 protected:
  // True for a header not counted before; the header's position becomes the last one counted.
  bool Fresh(const SPL::BaseEvent* event) {
    if (event->GetPosition() <= lastUnit_) return false;
    lastUnit_ = event->GetPosition();
    return true;
  }
  // A stream whose framing the parser cannot follow is not parsed at all.
  void StopParsing() { parsing_ = false; }

  SPL::ParserProcessor<Parser, Consumer, Helper> processor_;

 private:
  // A header is a few bytes; a longer unfinished tail is not a cut header.
  static constexpr uint32_t kMaxTail = 32;
  static constexpr uint32_t kStitchSize = 2 * kMaxTail;
  static constexpr uint32_t kStartCodePrefix = 3;

  uint32_t TakeCarry(uint32_t len) {
    const uint32_t taken = std::min(carry_, len);
    carry_ -= taken;
    return taken;
  }
  void Run(int64_t position, const uint8_t* data, uint32_t len) {
    processor_.Process(position, data, len, 0, 0);
    carry_ = processor_.GetCarrySkip();
    const uint32_t processed = processor_.GetProcessed();
    stitchLength_ = 0;
    if (carry_ != 0 || processed >= len) return;
    // What the parser left: a header cut by the end, or the start of a start code that the end cuts (the
    // scanner does not always keep those bytes), so at least the last bytes a start code prefix can take.
    // When it leaves more (a unit it would parse again whole, such as a slice), the header a start code
    // opens in the last bytes is what the end may cut.
    uint32_t from = len - processed <= kMaxTail ? processed : LastPrefixInTail(data, len);
    from = std::min(from, len - std::min(len, kStartCodePrefix));
    stitchLength_ = len - from;
    std::memcpy(stitch_, data + from, stitchLength_);
    stitchPosition_ = position + from;
  }
  // Where the last start code prefix (00 00 01) that begins in the last kMaxTail bytes lies; len when none.
  static uint32_t LastPrefixInTail(const uint8_t* data, uint32_t len) {
    if (len < kStartCodePrefix) return len;
    const uint32_t first = len > kMaxTail ? len - kMaxTail : 0;
    for (uint32_t at = len - kStartCodePrefix + 1; at-- > first;) {
      if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1) return at;
    }
    return len;
  }
  // The kept tail and the first bytes of this payload parsed together; the offset in data to go on at.
  uint32_t Stitch(const uint8_t* data, uint32_t len) {
    const uint32_t tail = stitchLength_;
    const uint32_t head = std::min(len, kStitchSize - tail);
    std::memcpy(stitch_ + tail, data, head);
    const uint32_t size = tail + head;
    stitchLength_ = 0;
    processor_.Process(stitchPosition_, stitch_, size, 0, 0);
    const uint32_t carry = processor_.GetCarrySkip();
    if (carry > 0) {
      // A frame began in the stitched bytes and runs on.
      const uint64_t next = uint64_t{head} + carry;
      if (next >= len) {
        carry_ = static_cast<uint32_t>(next - len);
        return len;
      }
      return static_cast<uint32_t>(next);
    }
    const uint32_t processed = processor_.GetProcessed();
    if (processed >= tail) return std::min(processed - tail, head);
    // What is left began in the kept tail: while this payload went into the buffer whole, it is kept for
    // the next one; otherwise it is given up, and this payload is scanned from its start.
    if (head == len && size - processed <= kMaxTail) {
      std::memmove(stitch_, stitch_ + processed, size - processed);
      stitchLength_ = size - processed;
      stitchPosition_ += processed;
      return len;
    }
    return 0;
  }

  bool parsing_ = true;
  uint32_t carry_ = 0;  // bytes of the current frame still to come in later payloads
  uint32_t stitchLength_ = 0;
  int64_t stitchPosition_ = 0;
  int64_t lastUnit_ = INT64_MIN;
  uint8_t stitch_[kStitchSize] = {};
};

// The audio adapters: a frame duration per frame header. The helper takes every frame whole, so the parser
// steps from one frame header to the next by the frame's size and never reads a sync pattern inside frame
// data.
template <class Carrier, class Parser, class Consumer, class Helper, class Header>
class DAudioAdapter : public DCodecAdapter<Carrier, Parser, Consumer, Helper> {
  using Base = DCodecAdapter<Carrier, Parser, Consumer, Helper>;

 public:
  using Base::Base;

  void OnHeader(const SPL::BaseEventParser<Header>* event) override {
    if (!this->Fresh(event)) return;
    clock_ += event->header->duration;
    this->SetMediaClock(clock_);
  }
  void ResetTiming() override { clock_ = 0; }
  void Reset() override {
    Base::Reset();
    if (!clocked_) this->SetMediaClock(SPL::TIME_NONE);
  }

  SPL::RefTime GetClock() const { return clock_; }

 protected:
  // A stream whose framing the parser cannot follow (AAC in LATM) gives no clock at all.
  void SetUnclocked() {
    clocked_ = false;
    this->StopParsing();
    this->SetMediaClock(SPL::TIME_NONE);
  }

 private:
  SPL::RefTime clock_ = 0;
  bool clocked_ = true;
};

// AAC in ADTS framing; AAC in LATM framing has no ADTS header to follow and gives no clock.
template <class Carrier>
class DStreamAAC : public DAudioAdapter<Carrier, SPL_AAC::AACParser, SPL_AAC::AACParserConsumer,
                                        DStreamAACHelper, SPL_AAC::AACHdr> {
  using Base = DAudioAdapter<Carrier, SPL_AAC::AACParser, SPL_AAC::AACParserConsumer, DStreamAACHelper,
                             SPL_AAC::AACHdr>;

 public:
  DStreamAAC(const SPL::StreamKey& key, SPL::BaseStreamDetector* descriptor, DataDispatcher* dispatcher,
             OutputStream* pin, uint32_t skip)
      : Base(key, descriptor, dispatcher, pin, skip) {
    const auto* aac = dynamic_cast<const SPL_AAC::AACStreamDescriptor*>(descriptor);
    if (aac && aac->IsLATM()) this->SetUnclocked();
  }
};

template <class Carrier>
using DStreamAC3 =
    DAudioAdapter<Carrier, SPL_AC3::AC3Parser, SPL_AC3::AC3ParserConsumer, DStreamAC3Helper, SPL_AC3::AC3Hdr>;

template <class Carrier>
using DStreamAES =
    DAudioAdapter<Carrier, SPL_AES::AESParser, SPL_AES::AESParserConsumer, DStreamAESHelper, SPL_AES::AESHdr>;

// MPEG-1/2 video (ISO/IEC 13818-2): a frame duration per picture, plus the extra fields or frames that
// repeat_first_field shows. The carrier is updated only by pictures that come later in display order
// than every one before them in the GOP, so a B-picture does not move the clock the PTS is compared with.
template <class Carrier>
class DStreamVES
    : public DCodecAdapter<Carrier, SPL_VES::VESParser, SPL_VES::VESParserConsumer, DStreamVESHelper> {
  using Base = DCodecAdapter<Carrier, SPL_VES::VESParser, SPL_VES::VESParserConsumer, DStreamVESHelper>;

 public:
  using Base::Base;

  void OnSeqHdr(const SPL::BaseEventParser<SPL_VES::VESSeqHdr>* event) override {
    sequence_ = *event->header;
    TakeFrameDuration();
  }
  // 6.3.5: the extension's frame-rate factor gives the frame duration of an MPEG-2 sequence.
  void OnSeqExt(const SPL::BaseEventParser<SPL_VES::VESSeqExt>* event) override {
    progressiveSequence_ = event->header->progressive_sequence != 0;
    sequence_.ApplyExtension(*event->header);
    TakeFrameDuration();
  }
  void OnPictureHdr(const SPL::BaseEventParser<SPL_VES::VESPictureHdr>* event) override {
    if (!this->Fresh(event)) return;
    clock_ += frameDuration_;
    const int32_t tr = event->header->temporal_reference;
    // A drop of more than half the last value starts a new group of pictures.
    if (lastTemporalReference_ - tr > lastTemporalReference_ / 2) lastTemporalReference_ = -1;
    if (tr > lastTemporalReference_) {
      this->SetMediaClock(clock_);
      lastTemporalReference_ = tr;
    }
  }
  // 6.3.10: a progressive frame with repeat_first_field lasts three fields, or in a progressive sequence
  // two or three frames.
  void OnPictureCodingExt(const SPL::BaseEventParser<SPL_VES::VESPictureCodingExt>* event) override {
    if (!this->Fresh(event)) return;
    const SPL_VES::VESPictureCodingExt& ext = *event->header;
    if (!ext.progressive_frame || !ext.repeat_first_field) return;
    const SPL::RefTime shown =
        progressiveSequence_ ? frameDuration_ * (ext.top_field_first ? 3 : 2) : frameDuration_ * 3 / 2;
    clock_ += shown - frameDuration_;
  }
  void ResetTiming() override {
    sequence_.Reset();
    frameDuration_ = kDefaultFrameDuration;
    progressiveSequence_ = false;
    lastTemporalReference_ = -1;
    clock_ = 0;
  }

  SPL::RefTime GetClock() const { return clock_; }

 private:
  void TakeFrameDuration() {
    if (sequence_.IsValid() && sequence_.frameDuration > 0) frameDuration_ = sequence_.frameDuration;
  }

  SPL_VES::VESSeqHdr sequence_;  // the last sequence header, its extension applied once that is met
  bool progressiveSequence_ = false;
  SPL::RefTime frameDuration_ = kDefaultFrameDuration;
  int32_t lastTemporalReference_ = -1;
  SPL::RefTime clock_ = 0;
};

// H.264: a frame duration per new frame (7.4.1.2.4), stretched by the picture-timing SEI's pic_struct.
// Its units are found in the payload's own memory by the unit scanner, not by the processor's, so that a
// transport packet's payload, which almost never holds a start code, is searched once.
template <class Carrier>
class DStreamH264
    : public DCodecAdapter<Carrier, SPL_H264::H264Parser, SPL_H264::H264ParserConsumer, DStreamH264Helper> {
  using Base = DCodecAdapter<Carrier, SPL_H264::H264Parser, SPL_H264::H264ParserConsumer, DStreamH264Helper>;

 public:
  DStreamH264(const SPL::StreamKey& key, SPL::BaseStreamDetector* descriptor, DataDispatcher* dispatcher,
              OutputStream* pin, uint32_t skip)
      : Base(key, descriptor, dispatcher, pin, skip) {
    if (const auto* h264 = dynamic_cast<const SPL_H264::H264StreamDescriptor*>(descriptor)) {
      streamDescriptor_ = *h264;
      // The parameter sets that detection found, so that slices parse before the stream repeats them.
      this->processor_.GetConsumer().SetParameterSets(streamDescriptor_);
    }
    ResetTiming();
  }

  void OnPayload(int64_t position, const uint8_t* data, uint32_t len, bool /*packetStart*/) override {
    if (!units_.PassOver(position, data, len)) ScanUnits(position, data, len);
  }
  void Reset() override {
    Base::Reset();
    units_.Reset();
  }

  void OnSeqParSet(const SPL::BaseEventParser<SPL_H264::H264HdrSeqParSet>* event) override {
    streamDescriptor_.sps = *event->header;
    frameDuration_ = SPL_H264::H264HdrSeqParSet::GetFrameDuration(streamDescriptor_.sps);
  }
  void OnSEI(const SPL::BaseEventParser<SPL_H264::H264HdrSEI>* event) override {
    if (!this->Fresh(event)) return;
    const SPL_H264::H264HdrSEI& sei = *event->header;
    if (sei.HasPayloadType(1) && sei.pictureTiming.NumClockTS != 0)
      pictureDuration_ = static_cast<SPL::RefTime>(static_cast<double>(frameDuration_) *
                                                   static_cast<double>(sei.pictureTiming.repeatFactor));
  }
  void OnSlice(const SPL::BaseEventParser<SPL_H264::H264HdrSlice>* event) override {
    if (!streamDescriptor_.sps.IsValid() || !this->Fresh(event)) return;
    slices_.Update(*event->header, streamDescriptor_.sps);
    if (!slices_.IsNewFrame()) return;
    clock_ += pictureDuration_;
    this->SetMediaClock(clock_);
    pictureDuration_ = frameDuration_;
  }
  void ResetTiming() override {
    frameDuration_ = SPL_H264::H264HdrSeqParSet::GetFrameDuration(streamDescriptor_.sps);
    if (frameDuration_ <= 0) frameDuration_ = kDefaultFrameDuration;
    pictureDuration_ = frameDuration_;
    clock_ = 0;
  }

  SPL::RefTime GetClock() const { return clock_; }

 private:
  [[gnu::noinline]] void ScanUnits(int64_t position, const uint8_t* data, uint32_t len) {
    units_.Scan(position, data, len, [this](int64_t at, const uint8_t* unit, uint32_t size) {
      SPL::BaseEvent* event = this->processor_.GetConsumer().Consume(at, unit, size);
      if (!event) return false;
      SPL::ConsumeInfo info;
      this->processor_.GetStream().OnEvent(event, &info);
      return true;
    });
  }

  SPL::RefTime frameDuration_ = kDefaultFrameDuration;
  SPL::RefTime pictureDuration_ = kDefaultFrameDuration;
  SPL_H264::H264StreamDescriptor streamDescriptor_;
  SPL_H264::H264StateSlices slices_;
  SPL::RefTime clock_ = 0;
  UnitScanner units_;
};

// DVD LPCM: the carrier and a clock of the LPCM headers' durations. No payload hook drives it: the carrier
// hands on the bytes behind the whole substream header, so LPCM goes out as by the plain carrier.
template <class Carrier>
class DStreamLPCM : public Carrier {
 public:
  using Carrier::Carrier;

  // data at the LPCM header that follows the substream id; true when it parsed.
  bool AccumulateHeader(int64_t /*position*/, const uint8_t* data, uint32_t len) {
    SPL_LPCM::LPCMHdr header;
    if (!header.Parse(data, len)) return false;
    clock_ += header.duration;
    this->SetMediaClock(clock_);
    return true;
  }
  void ResetTiming() { clock_ = 0; }
  void Reset() override {
    ResetTiming();
    Carrier::Reset();
  }

 private:
  SPL::RefTime clock_ = 0;
};

}  // namespace DMX
