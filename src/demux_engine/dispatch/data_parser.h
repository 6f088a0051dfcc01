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
#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/core/result_codes.h"
#include "stream_parsing/core/stream_state.h"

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
  // The end of the input: everything of the span is parsed and nothing is held back.
  void ParseFinal(int64_t bytePos, const uint8_t* data, int32_t len);
  void Reset();
  void Close();
  // A new processor for navigation over the library's plain stream classes, the listener registered on its
  // top stream; owned by the caller. Null for a type without one or when memory is short.
  std::unique_ptr<SPL::ParserProcessorBase> CreateNavProcessor(SPL::BaseNotify* listener);

  _eStreamType GetStreamType() const { return streamType_; }
  // The transport packet size found at detection (188, 192 or 204; 0 for other inputs).
  uint32_t GetPacketSize() const { return packetSize_; }

  static bool IsForeignContainer(const uint8_t* data, int64_t size);

 private:
  SPL::Result DetectFormat(bool foreignContainer);
  SPL::Result PostDetect();
  SPL::Result PreScanTS();
  SPL::Result PreScanPS();
  SPL::Result PreScanSS();
  SPL::Result PreScanPVA();
  SPL::Result ParseNextBlock();

  SPL::CriticalSection lock_;
  std::unique_ptr<SPL::ParserProcessorBase> processor_;
  uint32_t pending_ = 0;
  uint32_t scanLimit_ = 0;
  _eStreamType streamType_ = ST_UNKNOWN;
  uint32_t packetSize_ = 0;
  DataDispatcher* owner_;
  ByteSource* source_ = nullptr;  // only while Open runs
  SPL::BufferSequential detectionBuffer_;
};

}  // namespace DMX
