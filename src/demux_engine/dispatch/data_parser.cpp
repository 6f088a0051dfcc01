/*
 * Probes the start of an input, keeps the first processor whose format matches, lets a container
 * parse ahead until its streams are known, and then feeds that processor while streaming. Open
 * drives detection in a fixed order: containers, raw audio, raw video; kFalse from a probe means
 * "try the next one", and any other result ends the search. Detection reads from the source into
 * detectionBuffer_, whereas Parse and ParseFinal work directly on the caller's spans. Both phases
 * use pending_, with a different meaning in each, so ResetLocked has to run between them. One lock
 * covers Open, Parse, ParseFinal, Reset and Close, and the helpers they call expect it to be held.
 */
#include "demux_engine/dispatch/data_parser.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "demux_engine/dispatch/data_dispatcher.h"
#include "demux_engine/endpoints/endpoint_processors.h"
#include "demux_engine/registry/sr_root.h"
#include "stream_parsing/aac/aac_parser.h"
#include "stream_parsing/aac/aac_parser_consumer.h"
#include "stream_parsing/aac/aac_stream.h"
#include "stream_parsing/aac/aac_stream_descriptor.h"
#include "stream_parsing/ac3/ac3_parser.h"
#include "stream_parsing/ac3/ac3_parser_consumer.h"
#include "stream_parsing/ac3/ac3_stream.h"
#include "stream_parsing/ac3/ac3_stream_descriptor.h"
#include "stream_parsing/detection/id3v2_tag.h"
#include "stream_parsing/h263/h263_parser.h"
#include "stream_parsing/h263/h263_parser_consumer.h"
#include "stream_parsing/h263/h263_stream.h"
#include "stream_parsing/h263/h263_stream_descriptor.h"
#include "stream_parsing/h264/h264_parser.h"
#include "stream_parsing/h264/h264_parser_consumer.h"
#include "stream_parsing/h264/h264_stream.h"
#include "stream_parsing/h264/h264_stream_descriptor.h"
#include "stream_parsing/mpeg4_video/mpeg4_parser.h"
#include "stream_parsing/mpeg4_video/mpeg4_parser_consumer.h"
#include "stream_parsing/mpeg4_video/mpeg4_stream.h"
#include "stream_parsing/mpeg4_video/mpeg4_stream_descriptor.h"
#include "stream_parsing/mpeg_audio/aes_parser.h"
#include "stream_parsing/mpeg_audio/aes_parser_consumer.h"
#include "stream_parsing/mpeg_audio/aes_stream.h"
#include "stream_parsing/mpeg_audio/aes_stream_descriptor.h"
#include "stream_parsing/mpeg_video/ves_parser.h"
#include "stream_parsing/mpeg_video/ves_parser_consumer.h"
#include "stream_parsing/mpeg_video/ves_stream.h"
#include "stream_parsing/mpeg_video/ves_stream_detector.h"
#include "stream_parsing/ps/detect_pes.h"
#include "stream_parsing/ps/ps_program_stream.h"
#include "stream_parsing/ps/ps_program_stream_parser.h"
#include "stream_parsing/pva/pva_parser.h"
#include "stream_parsing/pva/pva_stream.h"
#include "stream_parsing/pva/pva_stream_descriptor.h"
#include "stream_parsing/system/ss_parser_consumer.h"
#include "stream_parsing/system/ss_system_stream.h"
#include "stream_parsing/system/ss_system_stream_descriptor.h"
#include "stream_parsing/ts/ts_stream_descriptor.h"
#include "stream_parsing/ts/ts_transport_stream.h"
#include "stream_parsing/ts/ts_transport_stream_parser.h"
#include "stream_parsing/ts/ts_transport_stream_processor.h"
#include "stream_parsing/vc1/vc1_parser_consumer.h"
#include "stream_parsing/vc1/vc1_stream.h"
#include "stream_parsing/vc1/vc1_stream_descriptor.h"

namespace DMX {

namespace rc = SPL::rc;

namespace {

// Holds the first read and the video read together, 256 KB + 2 MB = 2.25 MB, with room left over.
constexpr uint32_t kDetectionBufferSize = 4 * 1024 * 1024;
constexpr uint32_t kFirstRead = 256 * 1024;       // what the container and audio probes see
constexpr uint32_t kVideoRead = 2 * 1024 * 1024;  // read behind it for the video probes
constexpr uint32_t kBlockRead = 64 * 1024;        // one pre-scan block
// Two blocks of kBlockRead, so the next pre-scan read fits whole.
constexpr uint32_t kMinFree = 128 * 1024;         // kept free in the buffer during a pre-scan

// The navigation processors: the library's own stream classes over the same scanners.
using NavPS = SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer,
                                   SPL_PS::PSProgramStream>;
using NavSS =
    SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_SS::SSParserConsumer, SPL_SS::SSSystemStream>;
using NavPVA = SPL::ParserProcessor<SPL_PVA::PVAParser, SPL_PVA::PVAParserConsumer, SPL_PVA::PVAStream>;
using NavTS = SPL_TS::TSTransportStreamProcessor<SPL_TS::TSTransportStream>;
using NavVES = SPL::ParserProcessor<SPL_VES::VESParser, SPL_VES::VESParserConsumer, SPL_VES::VESStream>;
using NavH264 =
    SPL::ParserProcessor<SPL_H264::H264Parser, SPL_H264::H264ParserConsumer, SPL_H264::H264Stream>;
using NavMPEG4 =
    SPL::ParserProcessor<SPL_MPEG4::MPEG4Parser, SPL_MPEG4::MPEG4ParserConsumer, SPL_MPEG4::MPEG4Stream>;
using NavVC1 = SPL::ParserProcessor<SPL_VES::VESParser, SPL_VC1::VC1ParserConsumer, SPL_VC1::VC1Stream>;
using NavH263 =
    SPL::ParserProcessor<SPL_H263::H263Parser, SPL_H263::H263ParserConsumer, SPL_H263::H263Stream>;
using NavAES = SPL::ParserProcessor<SPL_AES::AESParser, SPL_AES::AESParserConsumer, SPL_AES::AESStream>;
using NavAC3 = SPL::ParserProcessor<SPL_AC3::AC3Parser, SPL_AC3::AC3ParserConsumer, SPL_AC3::AC3Stream>;
using NavAAC = SPL::ParserProcessor<SPL_AAC::AACParser, SPL_AAC::AACParserConsumer, SPL_AAC::AACStream>;

// Compares raw bytes without looking for a terminator: the caller must have checked that n bytes
// are there, and text must be at least n characters long.
bool StartsWith(const uint8_t* data, const char* text, size_t n) { return std::memcmp(data, text, n) == 0; }

// Bytes the source can still give from its read position, at most limit.
uint32_t ReadableUpTo(ByteSource* source, uint32_t limit) {
  // The difference can be negative when the position lies beyond what is available, which counts
  // as nothing to read. The minimum is taken in 64 bits before narrowing: with 5 GB left and a
  // limit of 256 KB the result is 262144, not a wrapped value.
  const int64_t left = source->GetAvailable() - source->GetPosition();
  return left <= 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(left, limit));
}

// A new navigation processor with the listener on its top stream; null when memory is short.
template <class Processor>
std::unique_ptr<Processor> MakeNavProcessor(SPL::BaseNotify* listener) {
  // The listener is registered before the processor is handed out, so it is already in place when
  // CreateNavProcessor copies the detected streams in.
  std::unique_ptr<Processor> processor(new (std::nothrow) Processor());
  if (processor) processor->GetStream().AddListener(listener);
  return processor;
}

}  // namespace

DataParser::DataParser(DataDispatcher* owner) : owner_(owner) {}

DataParser::~DataParser() { Close(); }

// --- Detection
// --------------------------------------------------------------------------------------------------

SPL::Result DataParser::Open(ByteSource* source, uint32_t scanLimit) {
  // Held for the whole detection, pre-scan included, so a Parse, Reset or Close from another
  // thread waits until it is over. The steps below therefore use the Locked variants.
  SPL::AutoLock lock(&lock_);
  // Drops the result of an earlier connection; DetectFormat refuses to run while a processor or a
  // stream type is still set.
  CloseLocked();
  if (!source) return rc::kPointer;
  scanLimit_ = scanLimit;
  // The source is the caller's and is used only while the detection runs.
  struct SourceScope {
    // Runs on every return below, failures included. With source_ back at null, a later
    // ResetLocked no longer moves the position of a source that belongs to the caller.
    DataParser* parser;
    ~SourceScope() { parser->source_ = nullptr; }
  } scope{this};
  source_ = source;
  source_->SetPosition(0);

  if (!detectionBuffer_.Allocate(kDetectionBufferSize) || detectionBuffer_.GetCapacity() == 0) {
    return rc::kOutOfMemory;
  }
  ResetLocked();

  const SPL::Result first = ReadFirstBlock(0);
  if (SPL::Failed(first)) return first;

  // Judged here on the first block, but applied in DetectFormat only after the container probes,
  // so that an MPEG stream wrapped in a RIFF file, for example, can still be recognized.
  const bool foreign = IsForeignContainer(detectionBuffer_.GetReadPtr(), detectionBuffer_.GetDataSize());
  // From here on every failure is reported as an unsupported stream, a processor that could not be
  // built included. Only the buffer allocation and the first read pass on a code of their own.
  if (SPL::Failed(DetectFormat(foreign))) return rc::kUnsupportedStream;
  if (streamType_ == ST_UNKNOWN || !processor_) return rc::kUnsupportedStream;
  if (SPL::Failed(PostDetect())) return rc::kUnsupportedStream;

  detectionBuffer_.Free();
  // The data start and the stream type are published only once every step has succeeded. A host
  // without a registry root simply gets no data start.
  if (SRRoot* root = owner_->GetHost()->GetSRRoot()) root->DataStart = dataStart_;
  owner_->GetHost()->SetStreamType(streamType_);
  return rc::kOk;
}

SPL::Result DataParser::ReadFirstBlock(uint32_t position) {
  detectionBuffer_.Clear();
  source_->SetPosition(position);
  uint32_t read = 0;
  const SPL::Result result = source_->Read(&detectionBuffer_, ReadableUpTo(source_, kFirstRead), &read);
  // ParseNextBlock subtracts this count from the source position to find where the buffer begins
  // in the input.
  pending_ = read;
  return result;
}

// Recognizes containers of other families by their first bytes. DetectFormat uses the answer to
// keep the elementary-stream probes away from them, since audio or video frames in their payload
// could otherwise match.
bool DataParser::IsForeignContainer(const uint8_t* data, int64_t size) {
  if (!data || size < 4) return false;
  static constexpr uint8_t kEbml[4] = {0x1A, 0x45, 0xDF, 0xA3};
  if (StartsWith(data, "RIFF", 4) || std::memcmp(data, kEbml, 4) == 0) return true;
  // The GUID comparison needs all 16 bytes, and this check covers the box type at bytes 4 to 7 as
  // well. An input of 4 to 15 bytes is tested only for the two signatures above.
  if (size < 16) return false;
  // The ASF header object's GUID {75B22630-668E-11CF-A6D9-00AA0062CE6C} as it is stored.
  static constexpr uint8_t kAsfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                             0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  if (std::memcmp(data, kAsfHeader, 16) == 0) return true;
  // ISO base media file boxes (ISO/IEC 14496-12): a 32-bit size, then the box type.
  for (const char* box : {"ftyp", "moov", "moof", "mfra", "mdat", "free", "skip"}) {
    // The type stands behind the 32-bit size: a file starting 00 00 00 18 'f' 't' 'y' 'p' matches
    // at offset 4, whatever the size says.
    if (StartsWith(data + 4, box, 4)) return true;
  }
  return StartsWith(data, "OggS", 4);
}

SPL::Result DataParser::DetectFormat(bool foreignContainer) {
  // Works only from the state that CloseLocked leaves behind, so one detection cannot replace the
  // processor of another.
  if (streamType_ != ST_UNKNOWN || processor_) return rc::kFail;
  const SPL::Result container = DetectContainer();
  // A matched container whose processor could not be built also ends the search here, instead of
  // being probed again as audio or video.
  if (container != rc::kFalse) return container;
  // A foreign container without an MPEG one inside is never taken for an elementary stream.
  if (foreignContainer) return rc::kUnsupportedStream;
  const uint32_t tag = SPL::Id3v2TagSize(detectionBuffer_.GetReadPtr(), detectionBuffer_.GetDataSize());
  // Audio frames begin behind a leading tag, so the probes must look there; without a tag they use
  // the block already in the buffer.
  const SPL::Result audio = tag != 0 ? DetectAudioBehindTag(tag) : DetectAudio();
  if (audio != rc::kFalse) return audio;

  uint32_t read = 0;
  // Appended to the first block, so the video probes see up to 2.25 MB from byte 0. pending_ is
  // not brought up to date because no ParseNextBlock follows for elementary video, and
  // PostDetect's reset clears it.
  const SPL::Result more = source_->Read(&detectionBuffer_, ReadableUpTo(source_, kVideoRead), &read);
  if (SPL::Failed(more)) return more;
  const SPL::Result video = DetectVideo();
  // kFalse is not a failure code, so Open would take it for success; "nothing matched" has to
  // become a real failure at this last step.
  return video == rc::kFalse ? rc::kFail : video;
}

// The first match wins, so the order of the probes decides when more than one would accept the
// data.
SPL::Result DataParser::DetectContainer() {
  const uint8_t* const data = detectionBuffer_.GetReadPtr();
  const uint32_t size = detectionBuffer_.GetDataSize();
  SPL_TS::TSStreamDescriptor transport;
  if (transport.Detect(data, size)) {
    // Kept beyond detection because CreateNavProcessor must give its own scanner the same packet
    // size.
    packetSize_ = transport.GetPacketSize();
    return Built(BuildTransport(static_cast<uint8_t>(packetSize_)), ST_TRANSPORT);
  }
  if (SPL_PS::DetectPES::DetectProgramStream(data, size) || SPL_PS::DetectPES::DetectPESStream(data, size)) {
    return Built(BuildProgramStream(), ST_PROGRAM);
  }
  SPL_SS::SSSystemStreamDescriptor system;
  if (system.DetectPacks(data, size) || system.DetectPackets(data, size)) {
    return Built(BuildSystemStream(), ST_SYSTEM);
  }
  SPL_PVA::PVAStreamDescriptor pva;
  if (pva.Detect(data, size)) return Built(BuildPVA(), ST_PVA);
  return rc::kFalse;
}

SPL::Result DataParser::DetectAudio() {
  const uint8_t* const data = detectionBuffer_.GetReadPtr();
  const uint32_t size = detectionBuffer_.GetDataSize();
  const bool streamParser = owner_->GetHost()->IsStreamParser();
  // Raw audio is the stream parser's; the demultiplexer refuses it outright.
  SPL_AC3::AC3StreamDescriptor ac3;
  // The host's role is checked before the endpoint is built, as building it also makes the input's
  // output. The refusal is kUnsupportedStream rather than kFalse, so a demultiplexer's AC-3 input
  // is not passed on to the video probes.
  if (ac3.Detect(data, size, true))
    return streamParser ? Built(BuildEndpointProcessor(owner_, ac3), ST_AC3) : rc::kUnsupportedStream;
  SPL_AAC::AACStreamDescriptor aac;
  if (aac.Detect(data, size, true))
    return streamParser ? Built(BuildEndpointProcessor(owner_, aac), ST_AAC) : rc::kUnsupportedStream;
  SPL_AES::AESStreamDescriptor aes;
  if (aes.Detect(data, size, true)) {
    return streamParser ? Built(BuildEndpointProcessor(owner_, aes), ST_MPEG2_AUDIO) : rc::kUnsupportedStream;
  }
  return rc::kFalse;
}

SPL::Result DataParser::DetectAudioBehindTag(uint32_t tagSize) {
  // A tag that would reach to the end of the input is not taken for one: the input is probed as it is.
  if (int64_t{tagSize} >= source_->GetLength()) return DetectAudio();
  // Replaces the buffer's content with the block that starts right behind the tag, so the audio
  // probes see the first frame at the front.
  SPL::Result result = ReadFirstBlock(tagSize);
  if (SPL::Failed(result)) return result;
  result = DetectAudio();
  // Set only when audio was really found there. With a tag of 4096 bytes, SkipLocked then passes
  // over input bytes 0 to 4095 while streaming.
  if (result == rc::kOk) dataStart_ = tagSize;
  if (result != rc::kFalse) return result;
  // Puts the buffer and the source position back to where the first read left them, so that the
  // video read continues without a gap and DetectVideo sees the input from byte 0.
  result = ReadFirstBlock(0);
  return SPL::Failed(result) ? result : rc::kFalse;
}

SPL::Result DataParser::DetectVideo() {
  const uint8_t* const data = detectionBuffer_.GetReadPtr();
  const uint32_t size = detectionBuffer_.GetDataSize();
  // The descriptors hold whole parameter sets and sequence layers: kept off the graph thread's stack.
  auto ves = std::make_unique<SPL_VES::VESStreamDetector>();
  // MPEG video, H.264, MPEG-4 and VC-1 all mark their units with the same 00 00 01 prefix, so here
  // too the order settles which probe gets the first claim.
  if (ves->Detect(data, size)) {
    return Built(BuildEndpointProcessor(owner_, *ves), ves->IsMpeg2() ? ST_MPEG2_VIDEO : ST_MPEG1_VIDEO);
  }
  auto h264 = std::make_unique<SPL_H264::H264StreamDescriptor>();
  if (h264->Detect(data, size)) return Built(BuildEndpointProcessor(owner_, *h264), ST_H264_VIDEO);
  auto mpeg4 = std::make_unique<SPL_MPEG4::MPEG4StreamDescriptor>();
  if (mpeg4->Detect(data, size)) return Built(BuildEndpointProcessor(owner_, *mpeg4), ST_MPEG4_VIDEO);
  auto vc1 = std::make_unique<SPL_VC1::VC1StreamDescriptor>();
  if (vc1->Detect(data, size)) return Built(BuildEndpointProcessor(owner_, *vc1), ST_VC1_VIDEO);
  auto h263 = std::make_unique<SPL_H263::H263StreamDescriptor>();
  if (h263->Detect(data, size)) return Built(BuildEndpointProcessor(owner_, *h263), ST_H263_VIDEO);
  return rc::kFalse;
}

// Sets the processor and the type together or leaves both alone, so a known stream type comes with
// a processor.
SPL::Result DataParser::Built(std::unique_ptr<SPL::ParserProcessorBase> processor, _eStreamType type) {
  if (!processor) return rc::kOutOfMemory;
  processor_ = std::move(processor);
  streamType_ = type;
  return rc::kOk;
}

SPL::Result DataParser::PostDetect() {
  if (!processor_) return rc::kFail;
  SPL::Result result = rc::kFail;
  // A stream parser accepts nothing but raw audio, whose output was made along with its endpoint;
  // any container or video found for it keeps the initial kFail.
  if (owner_->GetHost()->IsStreamParser()) {
    if (streamType_ == ST_MPEG2_AUDIO || streamType_ == ST_AC3 || streamType_ == ST_AAC) result = rc::kOk;
  } else {
    // Only containers need a pre-scan to learn their streams. An elementary video input already
    // got its single output when its endpoint was built.
    switch (streamType_) {
      case ST_TRANSPORT:
        result = PreScanTS();
        break;
      case ST_PROGRAM:
        result = PreScanPS();
        break;
      case ST_SYSTEM:
        result = PreScanSS();
        break;
      case ST_PVA:
        result = PreScanPVA();
        break;
      case ST_MPEG2_VIDEO:
      case ST_MPEG1_VIDEO:
      case ST_H264_VIDEO:
      case ST_MPEG4_VIDEO:
      case ST_VC1_VIDEO:
      case ST_H263_VIDEO:
        result = rc::kOk;
        break;
      default:
        break;
    }
  }
  if (SPL::Failed(result)) return result;
  // Detection incomplete: the pre-scan could not tell what the streams are.
  if (result != rc::kOk) return rc::kUnsupportedStream;
  // The pre-scan has run data through the same processor that streaming will use. Its parsing
  // state is dropped so that streaming starts afresh, and pending_ goes to 0 before it takes on
  // its streaming meaning.
  ResetLocked();
  return rc::kOk;
}

// --- Pre-scans
// --------------------------------------------------------------------------------------------------

SPL::Result DataParser::ParseNextBlock() {
  if (!processor_ || !source_) return rc::kFail;
  uint32_t read = 0;
  const SPL::Result result = source_->Read(&detectionBuffer_, ReadableUpTo(source_, kBlockRead), &read);
  if (SPL::Failed(result)) return result;
  // At the end of the input, bytes left from earlier blocks are still processed once more; only an
  // empty buffer ends the step here.
  if (detectionBuffer_.GetDataSize() == 0) return result;

  // The input position of the buffer's first byte. After a first read of 262144 bytes, a block of
  // 65536 puts the source at 327680, and 327680 - 65536 - 262144 = 0. If 327000 bytes are then
  // processed, 680 remain, and the next block gives 393216 - 65536 - 680 = 327000.
  const int64_t position = source_->GetPosition() - read - pending_;
  processor_->Process(position, detectionBuffer_.GetReadPtr(), detectionBuffer_.GetDataSize(), 0, 0);
  const uint32_t skip = processor_->GetCarrySkip();
  if (skip > 0) {
    // The processor took everything and passes over more: the reader moves, nothing is read for it.
    detectionBuffer_.Clear();
    source_->SetPosition(source_->GetPosition() + skip);
  } else {
    // The unprocessed tail stays in front of the next block, so a unit split between two reads is
    // seen whole.
    detectionBuffer_.Skip(static_cast<int32_t>(processor_->GetProcessed()));
  }
  // Compacting is put off until space runs short, which saves moving the tail after each block.
  if (detectionBuffer_.GetFreeSpace() < kMinFree) {
    detectionBuffer_.Compact();
    if (detectionBuffer_.GetFreeSpace() < kMinFree) {
      // Even compacted, the buffer is nearly full of bytes the processor does not consume. Giving
      // up the oldest 64 KB keeps the scan moving; otherwise the next reads would run out of room.
      detectionBuffer_.Skip(static_cast<int32_t>(kBlockRead));
      detectionBuffer_.Compact();
    }
  }
  // Must come after all the skipping above. Bytes dropped from the front lower this count, which
  // moves the next computed position forward by the same amount.
  pending_ = detectionBuffer_.GetDataSize();
  return result;
}

// Counts how far the source has moved, including stretches passed over unread, not what was
// parsed. Reaching the limit exactly does not stop the scan: with a limit of 1 MB, the 256 KB
// first read and 12 full blocks make 1048576, and only the 13th goes past.
bool DataParser::PastScanLimit() const { return source_->GetPosition() > static_cast<int64_t>(scanLimit_); }

void DataParser::SetProgramClocks(const SPL::PairTimePosition& first, const SPL::PairTimePosition& last) {
  SRRoot* root = owner_->GetHost()->GetSRRoot();
  if (!root) return;
  // All programs get the same pair, replacing whatever clocks they held.
  for (SRProgram* program : root->GetPrograms()) {
    program->FirstClock = first;
    program->LastClock = last;
  }
}

// --- Streaming
// --------------------------------------------------------------------------------------------------

uint32_t DataParser::SkipLocked(int64_t bytePos, uint32_t span) {
  // A skip can be longer than the span and then carries over: with 1000 bytes pending and a span
  // of 600, all 600 are skipped and 400 stay pending for the next call.
  uint32_t skipped = std::min(span, pending_);
  pending_ -= skipped;
  const int64_t first = bytePos + skipped;
  // Compares input positions, so it takes effect whenever the input is read from its start again,
  // and not after a seek beyond the tag. The minimum keeps the total within the span.
  if (first < dataStart_)
    skipped += static_cast<uint32_t>(std::min<int64_t>(span - skipped, dataStart_ - first));
  return skipped;
}

void DataParser::Parse(int64_t bytePos, const uint8_t* data, int32_t* len) {
  SPL::AutoLock lock(&lock_);
  const uint32_t span = *len > 0 ? static_cast<uint32_t>(*len) : 0;
  const uint32_t skipped = SkipLocked(bytePos, span);
  const uint32_t remaining = span - skipped;
  // *len is left as it was, so a span that was skipped entirely counts as consumed and can be
  // released.
  if (remaining == 0 || !processor_) return;
  processor_->Process(bytePos + skipped, data + skipped, remaining, 0, 0);
  // SkipLocked has used up the old count by now, since bytes remained to parse, so overwriting it
  // loses nothing. For *len, 4096 skipped and 61000 processed out of 65536 give 65096; the other
  // 440 bytes must be presented again at the start of the next span.
  pending_ = processor_->GetCarrySkip();
  *len = static_cast<int32_t>(skipped + processor_->GetProcessed());
}

void DataParser::ParseFinal(int64_t bytePos, const uint8_t* data, int32_t len) {
  SPL::AutoLock lock(&lock_);
  if (!processor_) return;
  const uint32_t span = len > 0 ? static_cast<uint32_t>(len) : 0;
  const uint32_t skipped = SkipLocked(bytePos, span);
  // Even with nothing left to parse, the final pass lets every stream send what it still holds.
  static constexpr uint8_t kNothing = 0;
  // Gives the processor a valid pointer to go with the length of 0 when the span is empty or
  // skipped entirely.
  const uint8_t* const rest = span > skipped ? data + skipped : &kNothing;
  processor_->ProcessFinal(bytePos + skipped, rest, span - skipped, 0);
  // No span follows the final one, so a skip left over must not eat into the data of a later pass.
  pending_ = 0;
}

void DataParser::Reset() {
  SPL::AutoLock lock(&lock_);
  ResetLocked();
}

void DataParser::ResetLocked() {
  // Only parsing state is cleared. The processor, stream type, packet size and data start stay, so
  // streaming can resume at another position without a new detection.
  if (processor_) processor_->Reset();
  pending_ = 0;
  // Has an effect only while Open runs; during streaming source_ is null.
  if (source_) source_->SetPosition(0);
  detectionBuffer_.Clear();
}

void DataParser::Close() {
  SPL::AutoLock lock(&lock_);
  CloseLocked();
}

void DataParser::CloseLocked() {
  // From here on Parse and ParseFinal find no processor and return without parsing.
  processor_.reset();
  source_ = nullptr;
  pending_ = 0;
  packetSize_ = 0;
  dataStart_ = 0;
  streamType_ = ST_UNKNOWN;
}

// --- Navigation
// --------------------------------------------------------------------------------------------------

std::unique_ptr<SPL::ParserProcessorBase> DataParser::CreateNavProcessor(SPL::BaseNotify* listener) {
  // Needs a completed detection: the stored type picks the processor and the stored packet size
  // configures it. The streaming processor itself is only tested for being there, and its parsing
  // state is not touched.
  if (!processor_) return nullptr;
  switch (streamType_) {
    case ST_TRANSPORT: {
      auto processor = MakeNavProcessor<NavTS>(listener);
      if (!processor) return nullptr;
      // The scanner and the packet header take the size found at detection: with the default of 204 an
      // m2ts loses every packet whose 192-byte unit is not also a 204-byte distance from the last.
      processor->GetParser().SetPacketSize(static_cast<uint8_t>(packetSize_));
      processor->GetConsumer().SetPacketSize(static_cast<uint8_t>(packetSize_));
      CopyTransportStreamsTo(&processor->GetStream(), listener);
      return processor;
    }
    case ST_PROGRAM: {
      auto processor = MakeNavProcessor<NavPS>(listener);
      // The detected streams are handed over at once, so navigation can start anywhere in the
      // input without first having to find them again.
      if (processor) CopyProgramStreamsTo(&processor->GetStream());
      return processor;
    }
    case ST_SYSTEM: {
      auto processor = MakeNavProcessor<NavSS>(listener);
      if (processor) CopySystemStreamsTo(&processor->GetStream());
      return processor;
    }
    case ST_PVA: {
      auto processor = MakeNavProcessor<NavPVA>(listener);
      if (processor) CopyPVAStreamsTo(&processor->GetStream());
      return processor;
    }
    // Elementary inputs have no inner streams to hand over, so the bare processor with its
    // listener is enough.
    case ST_MPEG2_VIDEO:
    case ST_MPEG1_VIDEO:
      return MakeNavProcessor<NavVES>(listener);
    case ST_H264_VIDEO:
      return MakeNavProcessor<NavH264>(listener);
    case ST_MPEG4_VIDEO:
      return MakeNavProcessor<NavMPEG4>(listener);
    // Pairs the MPEG video scanner with VC-1's own consumer, which works because both formats
    // share the start code prefix.
    case ST_VC1_VIDEO:
      return MakeNavProcessor<NavVC1>(listener);
    case ST_H263_VIDEO:
      return MakeNavProcessor<NavH263>(listener);
    case ST_MPEG2_AUDIO:
      return MakeNavProcessor<NavAES>(listener);
    case ST_AC3:
      return MakeNavProcessor<NavAC3>(listener);
    case ST_AAC:
      return MakeNavProcessor<NavAAC>(listener);
    default:
      return nullptr;
  }
}

}  // namespace DMX
