// The base of every elementary and PES-level stream: a graph member that carries its stream key and owns
// the descriptor of its format (deleted with the stream). Heap streams end through Release.
#pragma once

#include <memory>

#include "stream_parsing/core/base_relation.h"
#include "stream_parsing/core/stream_key.h"
#include "stream_parsing/detection/base_stream_detector.h"

namespace SPL {

class BaseStream : public BaseRelation {
 public:
  BaseStream() = default;
  // Takes ownership of descriptor (may be null).
  BaseStream(const StreamKey& key, BaseStreamDetector* descriptor) : key_(key), descriptor_(descriptor) {}
  ~BaseStream() override = default;

  const StreamKey* GetKey() const { return &key_; }
  void SetKey(const StreamKey& key) { key_ = key; }
  // Ownership stays with the stream.
  BaseStreamDetector* GetDescriptor() const { return descriptor_.get(); }

  // The typed stream that this stream feeds, if any.
  virtual BaseStream* GetInnerStream() { return nullptr; }
  // The end of the input: a stream that holds units back (an in-place processor's reassembly buffer)
  // parses every unit that is wholly present. Nothing in the base.
  virtual void Drain() {}
  // Frees reassembly memory; nothing in the base.
  virtual void ReleaseBuffers() {}

 private:
  StreamKey key_;
  std::unique_ptr<BaseStreamDetector> descriptor_;
};

}  // namespace SPL
