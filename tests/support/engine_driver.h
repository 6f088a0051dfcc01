// The native engine driver: plays an input through the demultiplexing engine as the filter does, with
// memory in place of the upstream source and a recording sink in place of every output pin. It detects,
// resets, feeds the input in 64 KB reads with the unconsumed bytes of earlier reads in front of each new one
// (the pull pin's window), makes the final parse at the end and sends end of stream on every output; a seek
// is made the simple way (registry seek fields, committed anchors, a new segment). Engine, navigation and
// filter tests compare their output with what it records.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "demux_engine/dispatch/data_dispatcher.h"
#include "demux_engine/output/output_sink.h"
#include "demux_engine/output/output_stream.h"
#include "demux_engine/registry/sr_root.h"
#include "demux_engine/seams/byte_source.h"
#include "demux_engine/seams/engine_host.h"
#include "support/bytes.h"

namespace vqtest {

// How a memory source misbehaves, as real sources do.
struct SourceFaults {
  // Each read gives at most this many bytes (0: as many as asked), a short read in the middle of the input.
  // The data parser takes a short read for the end of the input, so a detection over such a source sees
  // only its first read.
  uint32_t maxRead = 0;
  int64_t failAt = -1;       // a read that would reach this byte fails (kFail); -1: none does
  int64_t available = -1;    // a growing source has this much at first (-1: all of it) ...
  uint32_t growPerRead = 0;  // ... and this much more after every read
};

class MemoryByteSource final : public DMX::ByteSource {
 public:
  explicit MemoryByteSource(Bytes data, SourceFaults faults = {});
  int64_t GetLength() override;
  int64_t GetAvailable() override;
  bool SetPosition(int64_t position) override;
  int64_t GetPosition() const override { return position_; }
  SPL::Result Read(SPL::BufferSequential* buffer, uint32_t length, uint32_t* count) override;
  std::unique_ptr<DMX::ByteSource> Clone() const override;

  // The input as a whole; the driver's window is one block over it, so nothing is ever moved.
  const Bytes& Data() const { return *data_; }
  bool Grows() const { return *available_ < static_cast<int64_t>(data_->size()); }
  // The input has grown to `available` bytes (no further than its whole), for this source and its clones.
  void GrowTo(int64_t available) { *available_ = std::min<int64_t>(available, data_->size()); }
  // Copies bytes the source has available now at position into out; the count read, or -1 on the fault.
  int64_t ReadAt(int64_t position, uint8_t* out, uint32_t length);
  int reads = 0;

 private:
  MemoryByteSource(std::shared_ptr<const Bytes> data, std::shared_ptr<int64_t> available,
                   SourceFaults faults);
  void GrowAfterRead();

  std::shared_ptr<const Bytes> data_;
  std::shared_ptr<int64_t> available_;  // shared by clones: they see one growing input
  SourceFaults faults_;
  int64_t position_ = 0;
};

// One sample as the platform would queue it.
struct RecordedRange {
  int64_t position = 0;  // the media time the sample carries: the payload's input position
  uint64_t offset = 0;   // where its bytes begin in Joined()
  uint32_t length = 0;
  SPL::RefTime time = SPL::TIME_NONE;
  bool discontinuity = false;
  bool retained = false;  // a range a cutter held back and sent later
};
struct RecordedSegment {
  SPL::RefTime start = 0;
  SPL::RefTime stop = SPL::TIME_NONE;
  double rate = 1.0;
  size_t beforeRange = 0;  // the number of ranges recorded before it
};

// The bytes the input holds while the engine parses: the window handed to it (what the filter's input
// allocator holds at that time). Whoever feeds the engine sets it before each parse.
struct InputWindow {
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
};

// The output pin of the native driver: records every range with its bytes, every new segment and end of
// stream, and holds retained ranges in a pool made in advance, as the sub-allocator reuses its samples.
// Reserve() before streaming so that recording allocates nothing per range. Every range must lie in the
// input window or in ranges held now: a range anywhere else would point the platform's sample at memory
// that no input buffer owns, so the sink aborts the test program.
class RecordingSink final : public DMX::OutputSink {
 public:
  RecordingSink();
  void Reserve(size_t bytes, size_t ranges);
  void SetWindow(const InputWindow* window) { window_ = window; }

  bool IsConnected() const override { return connected; }
  SPL::Result SendRange(int64_t bytePos, const uint8_t* data, uint32_t len, SPL::RefTime time,
                        bool discontinuity) override;
  void SendNewSegment(SPL::RefTime start, SPL::RefTime stop, double rate) override;
  void SendEndOfStream() override { ++endOfStreams; }
  DMX::RetainedRange* Retain(int64_t bytePos, const uint8_t* data, uint32_t len) override;
  const uint8_t* RetainedData(const DMX::RetainedRange* range, uint32_t* len) const override;
  void SendRetained(DMX::RetainedRange* range) override;
  void DropRetained(DMX::RetainedRange* range) override;
  // The driver keeps the whole input in one block: nothing is ever waited for.
  DMX::RetainedLag LagOf(const DMX::RetainedRange*) const override { return {}; }

  const Bytes& Joined() const { return bytes_; }
  const std::vector<RecordedRange>& Ranges() const { return ranges_; }
  const std::vector<RecordedSegment>& Segments() const { return segments_; }
  // Forgets what was recorded (before a seek's pass), keeping the reservations.
  void Clear();

  bool connected = false;
  int endOfStreams = 0;
  int heldNow = 0;
  int refusedRetains = 0;  // a full pool: the platform could not hold a range

 private:
  struct Slot {
    bool used = false;
    int64_t position = 0;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
  };
  void Record(int64_t position, const uint8_t* data, uint32_t len, SPL::RefTime time, bool discontinuity,
              bool retained);
  // How far the bytes from `at` on are kept: the end of the window or of the held range that holds `at`;
  // null when neither does.
  const uint8_t* KeptUpTo(const uint8_t* at) const;
  void ExpectInWindow(const uint8_t* data, uint32_t len) const;

  const InputWindow* window_ = nullptr;

  Bytes bytes_;
  std::vector<RecordedRange> ranges_;
  std::vector<RecordedSegment> segments_;
  // Held ranges, as many as the sub-allocator would make samples for; made once, never per range.
  static constexpr uint32_t kPoolSize = 8192;
  std::vector<Slot> pool_;
  std::vector<uint32_t> free_;
};

// What the engine asked for when it made an output, and what came out of it.
struct DriverOutput {
  std::string name;
  DMX::OutputPinKind pinKind = DMX::OutputPinKind::kSimple;
  std::string codec;  // the descriptor the media type would be built from (CodecOf)
  SPL::StreamKey key;
  uint32_t substreamHeaderLength = 0;
  bool offerPESType = false;
  DMX::SRStream* entry = nullptr;  // owned by the registry
  RecordingSink sink;
  std::unique_ptr<DMX::OutputStream> stream;
};

// The codec that an output's format names: "MPEG video", "MPEG audio", "AAC", "AES3", "AC3", "LPCM", "H264",
// "MPEG4", "VC1", "H263", "Subpicture", "AAC raw", "AVC1".
std::string CodecOf(const DMX::OutputFormat& format);

// The engine's host in the native driver: the demultiplexer or the stream parser, its own settings block and
// registry, a playback rate that a test sets, and outputs over recording sinks.
class DriverHost final : public DMX::EngineHost {
 public:
  explicit DriverHost(bool streamParser) : streamParser_(streamParser) {}
  bool IsStreamParser() const override { return streamParser_; }
  DMX::SRRoot* GetSRRoot() override { return &root_; }
  const DMX::EConfig* GetConfig() const override { return &config; }
  void SetStreamType(DMX::_eStreamType type) override { reportedType = type; }
  float GetPlaybackRate() const override { return rate; }
  DMX::OutputStream* AddOutput(const DMX::OutputRequest& request,
                               std::unique_ptr<DMX::SRStream> entry) override;
  // The window the engine is given next (every output's sink checks its ranges against it).
  void SetWindow(const uint8_t* begin, const uint8_t* end) { window_ = {begin, end}; }

  std::vector<std::unique_ptr<DriverOutput>>& Outputs() { return outputs_; }
  DriverOutput* Find(const std::string& name) const;
  // Removes every output and registry entry, as the filter does when its input disconnects.
  void RemoveOutputs() {
    root_.Clear();
    outputs_.clear();
  }

  DMX::EConfig config;
  float rate = 1.0f;
  DMX::_eStreamType reportedType = DMX::ST_UNKNOWN;

 private:
  class NoCallbacks final : public DMX::SeekCallbacks {
   public:
    bool HasPositionCallbacks() const override { return false; }
    SPL::Result LookupEntry(int64_t, DMX::SeekEntryRecord*) override { return SPL::rc::kFail; }
    int64_t GetDuration() override { return INT64_MAX; }
  };
  bool streamParser_;
  InputWindow window_;
  NoCallbacks callbacks_;
  DMX::SRRoot root_{&callbacks_};
  std::vector<std::unique_ptr<DriverOutput>> outputs_;
};

struct PlayOptions {
  uint32_t readSize = 64 * 1024;  // the pull pin's buffer
  bool pesOutputs = false;        // every output connected with the MPEG-2 PES type
  uint32_t scanLimit = DMX::EConfig::kDefaultInitDataLength;
  bool finalParse = true;  // false: the end of the input is not parsed to its last byte
};

// A seek as navigation would store it for every stream: where the data is wanted again, the anchor pair of
// the time supervision and the segment's stop time; whatever is none stays unset.
struct SeekFields {
  int64_t startPosition = SPL::TIME_NONE;
  int64_t stopPosition = SPL::TIME_NONE;
  SPL::RefTime supervisorTimestamp = SPL::TIME_NONE;
  SPL::RefTime supervisorOutputTime = SPL::TIME_NONE;
  SPL::RefTime segmentStopTime = SPL::TIME_NONE;
  std::vector<DMX::Naw_SEEK_POSITION> pictureTimes;  // the times of the first pictures, for the video cutters
};

class EngineDriver {
 public:
  explicit EngineDriver(bool streamParser = false);
  ~EngineDriver();

  // The connection: detection, then every output connected (PES or not) and activated.
  SPL::Result Connect(MemoryByteSource& source, const PlayOptions& options = {});
  // The input's disconnection: the engine closed, the outputs and the registry's entries gone.
  void Disconnect();
  // Streaming from the reset on: the whole input in windows, the final parse, end of stream everywhere.
  // False when a read failed (the pass ends there as the pull pin's does: end of stream all the same).
  bool Play(MemoryByteSource& source, const PlayOptions& options = {});
  // Flushes, stores the seek for every stream, commits the anchors, opens a new segment on every output and
  // plays from the start position (byte 0 when it has none). Recordings start afresh.
  bool Seek(MemoryByteSource& source, const SeekFields& seek, const PlayOptions& options = {});

  DMX::DataDispatcher& Dispatcher() { return dispatcher_; }
  DriverHost& Host() { return host_; }
  std::vector<std::unique_ptr<DriverOutput>>& Outputs() { return host_.Outputs(); }
  DriverOutput* Find(const std::string& name) const { return host_.Find(name); }
  // Called after every window's parse, as the filter's receive handler does after its own.
  void SetAfterParse(void (*hook)(void*), void* context) {
    afterParse_ = hook;
    afterParseContext_ = context;
  }

 private:
  bool Stream(MemoryByteSource& source, int64_t start, const PlayOptions& options);

  DriverHost host_;
  DMX::DataDispatcher dispatcher_{&host_};
  Bytes window_;  // the pull pin's ring as one block over the whole input
  void (*afterParse_)(void*) = nullptr;
  void* afterParseContext_ = nullptr;
};

}  // namespace vqtest
