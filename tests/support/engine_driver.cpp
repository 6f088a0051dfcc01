/*
 * Plays an input held in memory through the demultiplexing engine and records what each output
 * sends. EngineDriver reads the source into one block as long as the input, hands the engine the
 * unconsumed part and moves on by the length that Parse gives back. DriverHost makes the outputs
 * the engine asks for, and each output's RecordingSink checks ranges against the host's current
 * window or its held ranges before it copies them. Connect comes first, then Play or Seek, and
 * Disconnect last.
 */
#include "support/engine_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <variant>

namespace vqtest {

using SPL::RefTime;
using SPL::TIME_NONE;
namespace rc = SPL::rc;

// --- Memory source
// -----------------------------------------------------------------------------------------------

MemoryByteSource::MemoryByteSource(Bytes data, SourceFaults faults)
    : MemoryByteSource(std::make_shared<const Bytes>(std::move(data)), nullptr, faults) {}

// Clone() passes its own counter, so growth through either source counts for both; a null counter
// makes a new one.
MemoryByteSource::MemoryByteSource(std::shared_ptr<const Bytes> data, std::shared_ptr<int64_t> available,
                                   SourceFaults faults)
    : data_(std::move(data)), available_(std::move(available)), faults_(faults) {
  if (!available_) {
    const int64_t size = static_cast<int64_t>(data_->size());
    // With 300 bytes of data, an `available` of 500 starts the counter at 300, and so does -1.
    available_ = std::make_shared<int64_t>(faults_.available < 0 ? size : std::min(faults_.available, size));
  }
}

int64_t MemoryByteSource::GetLength() { return static_cast<int64_t>(data_->size()); }

int64_t MemoryByteSource::GetAvailable() { return *available_; }

bool MemoryByteSource::SetPosition(int64_t position) {
  // A position past the end is accepted: ReadAt then finds nothing left and gives 0 bytes.
  if (position == TIME_NONE) return false;
  position_ = position;
  return true;
}

// Runs after every ReadAt, failed and empty ones included, so a source with nothing to give may
// have more on the next try.
void MemoryByteSource::GrowAfterRead() {
  ++reads;
  *available_ = std::min<int64_t>(*available_ + faults_.growPerRead, static_cast<int64_t>(data_->size()));
}

// Trims the request to maxRead, then to what is available from position. With 1000 bytes available
// and maxRead 188, a request for 4096 at position 900 becomes 188 and then 100.
int64_t MemoryByteSource::ReadAt(int64_t position, uint8_t* out, uint32_t length) {
  uint32_t n = length;
  if (faults_.maxRead) n = std::min(n, faults_.maxRead);
  const int64_t left = position < 0 ? 0 : std::max<int64_t>(0, *available_ - position);
  n = static_cast<uint32_t>(std::min<int64_t>(n, left));
  // The fault is tested on the trimmed range: with failAt 500, a read at 400 fails when it has 101
  // bytes and succeeds when it has 100.
  if (faults_.failAt >= 0 && n > 0 && position <= faults_.failAt && faults_.failAt < position + n) {
    GrowAfterRead();
    return -1;
  }
  // With n at 0 the position may lie outside the data, so no pointer is formed from it.
  if (n) std::memcpy(out, data_->data() + position, n);
  GrowAfterRead();
  return n;
}

// Reads at the source's own position and moves it by the bytes that came. A failed read commits
// nothing, leaves the position alone and reports a count of 0.
SPL::Result MemoryByteSource::Read(SPL::BufferSequential* buffer, uint32_t length, uint32_t* count) {
  if (count) *count = 0;
  const uint32_t wanted = std::min(length, buffer->GetFreeSpace());
  if (wanted == 0) return rc::kFalse;
  const int64_t n = ReadAt(position_, buffer->GetWritePtr(), wanted);
  if (n < 0) return rc::kFail;
  buffer->Commit(static_cast<uint32_t>(n));
  position_ += n;
  if (count) *count = static_cast<uint32_t>(n);
  // kFalse marks a short read; the bytes that did come are already committed.
  return static_cast<uint32_t>(n) == wanted ? rc::kOk : rc::kFalse;
}

std::unique_ptr<DMX::ByteSource> MemoryByteSource::Clone() const {
  // The private constructor is out of reach of make_unique. The copy shares data and counter, but
  // its position is independent afterwards and its `reads` starts at 0.
  auto copy = std::unique_ptr<MemoryByteSource>(new MemoryByteSource(data_, available_, faults_));
  copy->position_ = position_;
  return copy;
}

// --- Recording sink
// ----------------------------------------------------------------------------------------------

RecordingSink::RecordingSink() : pool_(kPoolSize) {
  free_.reserve(kPoolSize);
  // Filled in descending order, so that Retain, which takes from the back, hands out slot 0 first.
  for (uint32_t i = kPoolSize; i > 0; --i) free_.push_back(i - 1);
}

void RecordingSink::Reserve(size_t bytes, size_t ranges) {
  bytes_.reserve(bytes);
  ranges_.reserve(ranges);
  segments_.reserve(64);
}

// Held ranges are untouched: the pool, heldNow and refusedRetains carry over into the next
// recording.
void RecordingSink::Clear() {
  bytes_.clear();
  ranges_.clear();
  segments_.clear();
  endOfStreams = 0;
}

void RecordingSink::Record(int64_t position, const uint8_t* data, uint32_t len, RefTime time,
                           bool discontinuity, bool retained) {
  // The offset must be taken before the bytes are appended, while the size of bytes_ is still
  // where they will begin.
  ranges_.push_back({position, bytes_.size(), len, time, discontinuity, retained});
  bytes_.insert(bytes_.end(), data, data + len);
}

const uint8_t* RecordingSink::KeptUpTo(const uint8_t* at) const {
  if (window_ && window_->begin && at >= window_->begin && at < window_->end) return window_->end;
  for (const Slot& slot : pool_) {
    if (slot.used && at >= slot.data && at < slot.data + slot.length) return slot.data + slot.length;
  }
  return nullptr;
}

void RecordingSink::ExpectInWindow(const uint8_t* data, uint32_t len) const {
  // The window and the ranges held now keep their input bytes; a range may run across them where they lie
  // back to back (a held tail that the next payload continues).
  for (const uint8_t* at = data; at < data + len;) {
    // Steps from one kept region to the next. For a range with 100 bytes in a held slot and 200 in
    // the window right behind it, `at` moves to the slot's end, then to the window's end, and the
    // loop stops.
    at = KeptUpTo(at);
    if (at) continue;
    // An assertion, in the test programs and the fuzz targets alike (which share this driver).
    std::fprintf(stderr, "RecordingSink: a range of %u bytes outside the input window\n", len);
    std::abort();
  }
}

SPL::Result RecordingSink::SendRange(int64_t bytePos, const uint8_t* data, uint32_t len, RefTime time,
                                     bool discontinuity) {
  ExpectInWindow(data, len);
  Record(bytePos, data, len, time, discontinuity, false);
  return rc::kOk;
}

void RecordingSink::SendNewSegment(RefTime start, RefTime stop, double rate) {
  // A segment sent after three ranges stores 3, the index of the first range that follows it.
  segments_.push_back({start, stop, rate, ranges_.size()});
}

// Holds a pointer and not a copy, so the bytes must stay in place until the range is sent or
// dropped. With no free slot it returns null and counts the refusal.
DMX::RetainedRange* RecordingSink::Retain(int64_t bytePos, const uint8_t* data, uint32_t len) {
  ExpectInWindow(data, len);
  if (free_.empty()) {
    ++refusedRetains;
    return nullptr;
  }
  Slot& slot = pool_[free_.back()];
  free_.pop_back();
  slot = {true, bytePos, data, len};
  ++heldNow;
  // The slot's address is the handle. It stays valid because pool_ is not resized after
  // construction.
  return reinterpret_cast<DMX::RetainedRange*>(&slot);
}

const uint8_t* RecordingSink::RetainedData(const DMX::RetainedRange* range, uint32_t* len) const {
  const Slot* slot = reinterpret_cast<const Slot*>(range);
  *len = slot->length;
  return slot->data;
}

// Records the range before its slot is freed. The bytes were checked in Retain and are not checked
// again; the range goes out without a time or a discontinuity.
void RecordingSink::SendRetained(DMX::RetainedRange* range) {
  Slot* slot = reinterpret_cast<Slot*>(range);
  Record(slot->position, slot->data, slot->length, TIME_NONE, false, true);
  DropRetained(range);
}

void RecordingSink::DropRetained(DMX::RetainedRange* range) {
  Slot* slot = reinterpret_cast<Slot*>(range);
  slot->used = false;
  // The index comes from the address, so the handle must belong to this sink. It may be given back
  // only once, or two later ranges would share the slot.
  free_.push_back(static_cast<uint32_t>(slot - pool_.data()));
  --heldNow;
}

// --- Host
// --------------------------------------------------------------------------------------------------------

std::string CodecOf(const DMX::OutputFormat& format) {
  // Indexed by the variant's alternative, so the names must follow the order of OutputFormat. The
  // assertion below catches a wrong count, not a wrong order.
  static const char* const kNames[] = {"MPEG video", "MPEG audio", "AAC",   "AES3", "AC3",
                                       "LPCM",       "H264",       "MPEG4", "VC1",  "H263",
                                       "Subpicture", "AAC raw",    "AVC1"};
  static_assert(std::size(kNames) == std::variant_size_v<DMX::OutputFormat>);
  return kNames[format.index()];
}

namespace {

// A descriptor alternative that is a null pointer names no stream: no media type could be built from it.
bool HasDescriptor(const DMX::OutputFormat& format) {
  return std::visit(
      [](const auto& alternative) {
        // Decided at compile time, because an alternative held by value need not compare with
        // nullptr.
        if constexpr (std::is_pointer_v<std::decay_t<decltype(alternative)>>) {
          return alternative != nullptr;
        } else {
          return true;
        }
      },
      format);
}

// The audio kinds share one class and differ in AudioKind; the video kinds differ in the deliverer
// given as template argument. A kind without a case gives null.
std::unique_ptr<DMX::OutputStream> MakeOutputStream(DMX::OutputPinKind kind, DMX::OutputSink* sink,
                                                    const SPL::StreamKey& key, uint32_t substreamType,
                                                    DMX::SRStream* entry) {
  using namespace DMX;
  switch (kind) {
    case OutputPinKind::kSimple:
      return std::make_unique<OutputStreamSimple>(sink, key, substreamType, entry);
    case OutputPinKind::kAudioMPEG:
      return std::make_unique<OutputStreamAudio>(sink, key, substreamType, entry, AudioKind::kMpegAudio);
    case OutputPinKind::kAudioAAC:
      return std::make_unique<OutputStreamAudio>(sink, key, substreamType, entry, AudioKind::kAAC);
    case OutputPinKind::kAudioAC3:
      return std::make_unique<OutputStreamAudio>(sink, key, substreamType, entry, AudioKind::kAC3);
    case OutputPinKind::kVideoMPEG:
      return std::make_unique<OutputStreamVideo<PinDelivererVideoMPEG>>(sink, key, substreamType, entry);
    case OutputPinKind::kVideoH264:
      return std::make_unique<OutputStreamVideo<PinDelivererVideoH264>>(sink, key, substreamType, entry);
    case OutputPinKind::kVideoMPEG4:
      return std::make_unique<OutputStreamVideo<PinDelivererVideoMPEG4>>(sink, key, substreamType, entry);
    case OutputPinKind::kVideoVC1:
      return std::make_unique<OutputStreamVideo<PinDelivererVideoVC1>>(sink, key, substreamType, entry);
  }
  return nullptr;
}

}  // namespace

DMX::OutputStream* DriverHost::AddOutput(const DMX::OutputRequest& request,
                                         std::unique_ptr<DMX::SRStream> entry) {
  // Refused before anything is made, so neither the registry nor the outputs change.
  if (!entry || !HasDescriptor(request.format)) return nullptr;
  auto output = std::make_unique<DriverOutput>();
  output->name = request.name;
  output->pinKind = request.pinKind;
  output->codec = CodecOf(request.format);
  output->key = request.key;
  output->substreamHeaderLength = request.substreamHeaderLength;
  output->offerPESType = request.offerPESType;
  // The sink gets the address of the host's window, so each later SetWindow reaches all sinks at
  // once.
  output->sink.SetWindow(&window_);
  output->entry = entry.get();
  // The sink's address stays fixed while outputs_ grows, since the vector holds pointers to the
  // outputs.
  output->stream = MakeOutputStream(request.pinKind, &output->sink, request.key,
                                    request.substreamHeaderLength, entry.get());
  // Ownership of the entry passes to the registry here, so the raw pointer had to be taken above.
  root_.AddStream(std::move(entry));
  outputs_.push_back(std::move(output));
  return outputs_.back()->stream.get();
}

DriverOutput* DriverHost::Find(const std::string& name) const {
  for (const auto& output : outputs_) {
    if (output->name == name) return output.get();
  }
  return nullptr;
}

// --- Driver
// ------------------------------------------------------------------------------------------------------

EngineDriver::EngineDriver(bool streamParser) : host_(streamParser) {}

// Closes the engine while window_ and host_ still exist; members are destroyed only after this
// body.
EngineDriver::~EngineDriver() { dispatcher_.Close(); }

SPL::Result EngineDriver::Connect(MemoryByteSource& source, const PlayOptions& options) {
  host_.GetSRRoot()->Clear();
  const SPL::Result result = dispatcher_.Detect(&source, options.scanLimit);
  if (SPL::Failed(result)) return result;
  // Every output is connected and activated, as a graph connects each pin before it pauses.
  const size_t size = source.Data().size();
  for (auto& output : host_.Outputs()) {
    // An input of 1,000,000 bytes reserves 1,004,096 bytes and 11,024 ranges per output. These are
    // reservations, not limits.
    output->sink.Reserve(size + 4096, size / 100 + 1024);
    output->sink.connected = true;
    output->stream->Activate(options.pesOutputs);
  }
  return result;
}

// The engine closes before the outputs and registry entries it works with are destroyed.
void EngineDriver::Disconnect() {
  dispatcher_.Close();
  host_.RemoveOutputs();
}

// Earlier recordings stay, so a second Play appends to them; Seek is the one that clears.
bool EngineDriver::Play(MemoryByteSource& source, const PlayOptions& options) {
  dispatcher_.Reset();
  return Stream(source, 0, options);
}

bool EngineDriver::Seek(MemoryByteSource& source, const SeekFields& seek, const PlayOptions& options) {
  for (auto& output : host_.Outputs()) output->stream->BeginFlush();
  // A second loop, so that every stream has begun its flush before any ends it. Clearing after
  // EndFlush keeps whatever the flush sends out of the new recording.
  for (auto& output : host_.Outputs()) {
    output->stream->EndFlush();
    output->sink.Clear();
  }
  for (DMX::SRStream* stream : host_.GetSRRoot()->GetStreams()) {
    // Comes before the assignments, so that the reset cannot undo them.
    stream->ResetTimes();
    stream->SeekStartPosition = seek.startPosition;
    stream->SeekStopPosition = seek.stopPosition;
    stream->SupervisorTimestamp = seek.supervisorTimestamp;
    stream->SupervisorOutputTime = seek.supervisorOutputTime;
    stream->SegmentStopTime = seek.segmentStopTime;
    stream->PictureTimes = seek.pictureTimes;
  }
  // The filter's new segment: the anchors first (which resets the engine), then every output's segment.
  dispatcher_.CommitStreamTimes();
  // The segment's rate is the one the dispatcher divides by: its magnitude, normal speed for 0.
  const double magnitude = std::fabs(static_cast<double>(host_.rate));
  for (auto& output : host_.Outputs()) {
    output->stream->BeginSegment(output->entry->PictureTimes);
    // A host rate of -2 gives a segment rate of 2, and a rate of 0 gives 1.
    output->stream->SetSegment(0, TIME_NONE, magnitude > 0.0 ? magnitude : 1.0);
  }
  const int64_t start = seek.startPosition == TIME_NONE ? 0 : seek.startPosition;
  return Stream(source, start, options);
}

bool EngineDriver::Stream(MemoryByteSource& source, int64_t start, const PlayOptions& options) {
  const int64_t length = source.GetLength();
  // Replaced only when the length differs, because held ranges point into this block. Every input
  // byte sits at its own input position, which keeps each window contiguous without copying.
  if (window_.size() != static_cast<size_t>(length)) window_.assign(static_cast<size_t>(length), 0);
  // A start past the end becomes the length: the loop is skipped, and an empty final parse (if
  // asked for) and the end of stream remain.
  start = std::clamp<int64_t>(start, 0, length);
  int64_t consumed = start;  // the window is [consumed, readEnd)
  int64_t readEnd = start;
  bool failed = false;
  int idle = 0;
  while (readEnd < length) {
    const uint32_t want = static_cast<uint32_t>(std::min<int64_t>(options.readSize, length - readEnd));
    const int64_t n = source.ReadAt(readEnd, window_.data() + readEnd, want);
    if (n < 0) {
      // Ends only the reading: the bytes gathered so far still go to the final parse when that is
      // enabled.
      failed = true;
      break;
    }
    if (n == 0) {
      // A growing source that has nothing new yet; it grows as it is asked.
      if (++idle > 1'000'000) break;
      continue;
    }
    // The limit counts empty reads in a row, so any progress starts it again.
    idle = 0;
    readEnd += n;
    // The filter parses only a window of more than one transport packet.
    if (readEnd - consumed <= 188) continue;
    // Goes in as the window's size and comes back as the number of bytes consumed. If the engine
    // takes 65,424 of a first 65,536, the next window starts at 65,424 with the 112 bytes left
    // over, followed by the new read.
    int32_t len = static_cast<int32_t>(readEnd - consumed);
    // Must precede Parse, since the sinks check against this window while the engine sends.
    host_.SetWindow(window_.data() + consumed, window_.data() + readEnd);
    dispatcher_.Parse(consumed, window_.data() + consumed, &len);
    consumed += len;
    for (auto& output : host_.Outputs()) output->stream->ReleaseHeldIfBehind();
    if (afterParse_) afterParse_(afterParseContext_);
  }
  if (options.finalParse) {
    host_.SetWindow(window_.data() + consumed, window_.data() + readEnd);
    // Gets whatever is left, including a tail of 188 bytes or fewer that the loop held back.
    dispatcher_.ParseFinal(consumed, window_.data() + consumed, static_cast<int32_t>(readEnd - consumed));
  }
  for (auto& output : host_.Outputs()) output->stream->DeliverEndOfStream();
  // Only a read that returned -1 gives false; giving up on a source that stays empty does not.
  return !failed;
}

}  // namespace vqtest
