// A positioned, synchronous view of the upstream source for detection and for navigation's private parser,
// read with IAsyncReader::SyncRead independently of the pull worker. It holds no reference on the reader:
// the input pin keeps the reader alive from connection to disconnection.
#pragma once

#include <strmif.h>

#include "demux_engine/seams/byte_source.h"

namespace DMX {

class InputStreamReader final : public ByteSource {
 public:
  explicit InputStreamReader(IAsyncReader* reader) : reader_(reader) {}

  int64_t GetLength() override;
  int64_t GetAvailable() override;
  bool SetPosition(int64_t position) override;
  int64_t GetPosition() const override { return position_; }
  SPL::Result Read(SPL::BufferSequential* buffer, uint32_t length, uint32_t* count) override;
  std::unique_ptr<ByteSource> Clone() const override { return std::make_unique<InputStreamReader>(*this); }

 private:
  IAsyncReader* reader_;
  int64_t position_ = 0;
};

}  // namespace DMX
