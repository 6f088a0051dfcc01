// Navigation's own reader and parser of the input, apart from the streaming path: at connection for the
// analysis and at every seek for the search. It owns a clone of the input source with a read position of
// its own, the library processor that the data parser built for navigation, and a 1 MB buffer; each
// ReadChunk appends up to 64 KB, runs the processor over everything unparsed and keeps the rest. The
// library's stream states report every parsed unit to OnNotify, which routes it through the subscriber
// part to the sinks of its stream. Embedded in the navigation manager; no lock of its own (the manager
// serialises every use).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <typeinfo>

#include "demux_engine/seams/byte_source.h"
#include "navigation/parser/nav_parser_subscriber.h"
#include "stream_parsing/core/base_stream.h"
#include "stream_parsing/core/buffer_sequential.h"
#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/core/result_codes.h"
#include "stream_parsing/core/stream_state.h"

namespace DMX {

class NavParser : public SPL::BaseNotify, public NavParserSubscriber {
 public:
  static constexpr uint32_t kBufferCapacity = 0x100000;
  static constexpr uint32_t kMaxRead = 0x10000;
  // At most this many unparsed bytes move to the front after every read ...
  static constexpr uint32_t kCompactAlways = 0x1000;
  // ... and more of them when the free room at the end falls below this ...
  static constexpr uint32_t kCompactThreshold = 0x20000;
  // ... and when that does not free enough, this many of the oldest unparsed bytes are dropped, so that a
  // processor that takes nothing cannot stall the parser.
  static constexpr uint32_t kDropOnStall = 0x10000;

  NavParser() = default;
  ~NavParser() override;

  // Takes the processor (its top stream already reports to this parser) and clones the source, which
  // keeps its current position. kOutOfMemory when no clone can be had (the processor is kept).
  SPL::Result Init(const ByteSource& source, std::unique_ptr<SPL::ParserProcessorBase> processor);
  // On: the buffer gets its memory (a failure shows at the next ReadChunk). Off: the buffer's and the
  // library streams' reassembly memory go back while navigation is idle.
  void Activate(bool on);
  // Reads and parses one chunk. kOk: bytes were parsed; kFalse: the end of the available input was
  // reached (what that call still read is parsed); kFail before Init, kOutOfMemory, or the read's error.
  SPL::Result ReadChunk();
  // Repositions the reader (TIME_NONE keeps its position; a position before the data start reads from
  // there) and forgets everything parsed: the processor's state, the buffer, the packet states; every
  // sink resets. Always kOk.
  SPL::Result Seek(int64_t position);
  // The input's first byte of stream data (past a raw audio input's leading ID3v2 tag): nothing before it
  // is parsed. 0 until set and after Clear.
  void SetDataStart(int64_t position) { dataStart_ = position; }
  // The input position of the next byte to read; TIME_NONE before Init.
  int64_t GetPosition() const;

  void OnNotify(SPL::StreamStateHelper* source) override;
  // Deletes the processor and the source clone, then every stream state.
  void Clear() override;

 private:
  // Listens to the stream that a container layer has just registered and to the codec stream inside it.
  void Follow(SPL::BaseStream* stream);
  // Rows of the codec streams: the event of the state, as the header type the state names.
  template <class Header>
  void Route(const SPL::StreamStateHelper* source, const SPL::StreamKey* key);
  template <class Stream, class... Rows>
  void RouteCodec(SPL::StreamStateHelper* source);
  // What a notifying stream is. Every cast that routes a notification depends on the stream's dynamic type
  // alone, and a transport stream notifies once per 188 bytes: the kind is found once per type and kept.
  enum class SourceKind : uint8_t {
    kTransport,
    kProgram,
    kSystem,
    kPva,
    kPes,
    kSystemES,
    kPvaES,
    kMpegVideo,
    kH264,
    kMpeg4,
    kVC1,
    kH263,
    kMpegAudio,
    kAC3,
    kAAC,
    kOther
  };
  SourceKind KindOf(SPL::StreamStateHelper* source);
  static SourceKind FindKind(SPL::StreamStateHelper* source);
  // The source has nothing more to give: the whole available input has been read and it is not growing.
  bool AtEndOfInput() const;

  std::unique_ptr<SPL::ParserProcessorBase> processor_;
  uint32_t carry_ = 0;
  int64_t dataStart_ = 0;
  std::unique_ptr<ByteSource> reader_;
  SPL::BufferSequential buffer_;
  struct KnownKind {
    const std::type_info* type = nullptr;
    SourceKind kind = SourceKind::kOther;
  };
  std::array<KnownKind, 16> kinds_{};
  uint32_t kindCount_ = 0;
  // The transport packet layer of the processor, once it has spoken; it lives as long as the processor.
  const SPL::StreamStateHelper* transport_ = nullptr;
  // The type asked about last and its kind.
  const std::type_info* lastType_ = nullptr;
  SourceKind lastKind_ = SourceKind::kOther;
};

}  // namespace DMX
