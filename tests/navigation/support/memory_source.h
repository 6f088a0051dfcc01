// A byte source over memory for the navigation tests: the whole input, of which only the first `available`
// bytes can be read (a source that is still growing), and a switch that makes every read fail. Clones share
// the input and those two settings, as clones of the filter's reader share the upstream source.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "demux_engine/seams/byte_source.h"

namespace vqtest::nav {

class MemorySource final : public DMX::ByteSource {
 public:
  struct Shared {
    std::vector<uint8_t> bytes;
    int64_t available = 0;
    bool failReads = false;
    int reads = 0;  // successful reads over all clones
  };

  explicit MemorySource(std::vector<uint8_t> bytes) : shared_(std::make_shared<Shared>()) {
    shared_->available = int64_t(bytes.size());
    shared_->bytes = std::move(bytes);
  }

  int64_t GetLength() override { return int64_t(shared_->bytes.size()); }
  int64_t GetAvailable() override { return shared_->available; }
  bool SetPosition(int64_t position) override {
    if (position == INT64_MAX) return false;
    position_ = position;
    return true;
  }
  int64_t GetPosition() const override { return position_; }
  SPL::Result Read(SPL::BufferSequential* buffer, uint32_t length, uint32_t* count) override {
    if (count) *count = 0;
    if (shared_->failReads) return SPL::rc::kFail;
    const int64_t left = std::max<int64_t>(0, shared_->available - position_);
    const uint32_t n = uint32_t(std::min<int64_t>({int64_t(length), left, int64_t(buffer->GetFreeSpace())}));
    if (n) std::memcpy(buffer->GetWritePtr(), shared_->bytes.data() + position_, n);
    buffer->Commit(n);
    position_ += n;
    if (count) *count = n;
    ++shared_->reads;
    return n == length && n != 0 ? SPL::rc::kOk : SPL::rc::kFalse;
  }
  std::unique_ptr<DMX::ByteSource> Clone() const override { return std::make_unique<MemorySource>(*this); }

  Shared& State() { return *shared_; }

 private:
  std::shared_ptr<Shared> shared_;
  int64_t position_ = 0;
};

}  // namespace vqtest::nav
