// Decides what kind of input the filter is connected to and owns the one top-level parsing pipeline that the
// streaming path feeds: probes the start of the input (containers first, then elementary streams), builds the
// processor over the engine's stream class of that format, pre-scans a container so that each of its streams
// gets its output, and reports the detected _eStreamType. On request it builds a second processor over the
// library's plain stream classes for navigation. Embedded in the DataDispatcher, its only owner.
#pragma once

#include <cstdint>
#include <memory>

#include "demux_engine/seams/byte_source.h"
#include "demux_engine/settings/econfig.h"
#include "stream_parsing/core/buffer_sequential.h"
#include "stream_parsing/core/critical_section.h"
#include "stream_parsing/core/pair_time_position.h"
#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/core/result_codes.h"
#include "stream_parsing/core/stream_state.h"

namespace SPL_PS {
class PSProgramStream;
}
namespace SPL_PVA {
class PVAStream;
}
namespace SPL_SS {
class SSSystemStream;
}
namespace SPL_TS {
class TSTransportStream;
}

namespace DMX {

class DataDispatcher;

class DataParser {
 public:
  explicit DataParser(DataDispatcher* owner);
  virtual ~DataParser();
  DataParser(const DataParser&) = delete;
  DataParser& operator=(const DataParser&) = delete;

  // The whole detection over the source (read from position 0); scanLimit bounds the pre-scan of program,
  // system and PVA streams. kOk, kOutOfMemory, the first read's failure, or kUnsupportedStream.
  SPL::Result Open(ByteSource* source, uint32_t scanLimit);
  // bytePos is the input position of data[0]; *len becomes skipped plus processed.
  void Parse(int64_t bytePos, const uint8_t* data, int32_t* len);
  // The end of the input: everything of the span is parsed and every stream sends what it still holds (the
  // last transport packet, the tail of a raw stream); the whole span counts as consumed.
  void ParseFinal(int64_t bytePos, const uint8_t* data, int32_t len);
  void Reset();
  void Close();
  // A new processor for navigation over the library's plain stream classes, the listener registered on its
  // top stream; owned by the caller. Null for a type without one or when memory is short.
  std::unique_ptr<SPL::ParserProcessorBase> CreateNavProcessor(SPL::BaseNotify* listener);

  _eStreamType GetStreamType() const { return streamType_; }
  // The transport packet size found at detection (188, 192 or 204; 0 for other inputs).
  uint32_t GetPacketSize() const { return packetSize_; }
  // The first byte of a raw audio input's stream: past the ID3v2 tag in front of its first frame, 0 when
  // there is none. Parsing passes over the bytes before it.
  uint32_t GetDataStart() const { return dataStart_; }

  static bool IsForeignContainer(const uint8_t* data, int64_t size);

 private:
  // The detection steps. Each probe step returns kFalse when nothing matched, so that the next one runs.
  SPL::Result DetectFormat(bool foreignContainer);
  SPL::Result DetectContainer();
  SPL::Result DetectAudio();
  // The audio probes over the first 256 KB behind a leading ID3v2 tag; without a match the first read is
  // made again for the video probes, from byte 0.
  SPL::Result DetectAudioBehindTag(uint32_t tagSize);
  // Empties the detection buffer and fills it with up to 256 KB from position.
  SPL::Result ReadFirstBlock(uint32_t position);
  SPL::Result DetectVideo();
  // Stores a processor that was built for type; kOutOfMemory when none was.
  SPL::Result Built(std::unique_ptr<SPL::ParserProcessorBase> processor, _eStreamType type);
  SPL::Result PostDetect();

  // The engine's top-level processors of the containers (an elementary-stream input's comes with its
  // endpoint, which makes the input's output). Null when memory is short.
  std::unique_ptr<SPL::ParserProcessorBase> BuildTransport(uint8_t packetSize);
  std::unique_ptr<SPL::ParserProcessorBase> BuildProgramStream();
  std::unique_ptr<SPL::ParserProcessorBase> BuildSystemStream();
  std::unique_ptr<SPL::ParserProcessorBase> BuildPVA();

  // The pre-scans of the containers: 0 when every stream is known (and has its output), 1 when detection
  // is incomplete, negative on a read error.
  SPL::Result PreScanTS();
  SPL::Result PreScanPS();
  SPL::Result PreScanSS();
  SPL::Result PreScanPVA();
  // Reads and parses one 64 KB block in the detection buffer; kFalse at the end of the input.
  SPL::Result ParseNextBlock();
  // Blocks until stop() holds after one, the input ends (kOk) or a read fails.
  template <class StopRule>
  SPL::Result ScanBlocks(StopRule stop);
  bool PastScanLimit() const;
  // Gives every program of the registry the container's first and last clock reference.
  void SetProgramClocks(const SPL::PairTimePosition& first, const SPL::PairTimePosition& last);

  // What navigation's processor starts with: the streams that detection found, as library streams.
  void CopyTransportStreamsTo(SPL_TS::TSTransportStream* target, SPL::BaseNotify* listener);
  void CopyProgramStreamsTo(SPL_PS::PSProgramStream* target);
  void CopySystemStreamsTo(SPL_SS::SSSystemStream* target);
  void CopyPVAStreamsTo(SPL_PVA::PVAStream* target);

  // The bytes at the start of the span at bytePos that are not parsed: the carried-over skip, then what
  // lies before the data start.
  uint32_t SkipLocked(int64_t bytePos, uint32_t span);
  void ResetLocked();
  void CloseLocked();

  SPL::CriticalSection lock_;
  std::unique_ptr<SPL::ParserProcessorBase> processor_;
  // While Open runs, the bytes that the detection buffer held before the latest read; while streaming, the
  // bytes at the start of the next span that the processor has already decided to skip.
  uint32_t pending_ = 0;
  uint32_t scanLimit_ = 0;
  _eStreamType streamType_ = ST_UNKNOWN;
  uint32_t packetSize_ = 0;
  uint32_t dataStart_ = 0;
  DataDispatcher* owner_;
  ByteSource* source_ = nullptr;  // only while Open runs
  SPL::BufferSequential detectionBuffer_;
};

}  // namespace DMX
