// A source filter over bytes in memory for graph tests: one output pin that offers a byte stream and hands
// the peer an IAsyncReader (MemoryReader) that can grow or fail a read, as some real sources do.
#pragma once

#include <memory>
#include <vector>

#include "dshow/base_filter.h"
#include "filter/support/memory_reader.h"

namespace vqtest {

// A reader that always gives the peer an allocator of its own, whatever the peer prefers.
class OwnAllocatorReader final : public MemoryReader {
 public:
  using MemoryReader::MemoryReader;
  HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES* props,
                                             IMemAllocator** actual) override {
    return MemoryReader::RequestAllocator(nullptr, props, actual);
  }
};

class MemorySource final : public CBaseFilter {
 public:
  // {0E8B4C61-27D9-4A35-B8F0-5C93E1D27A46}
  static constexpr CLSID kClsid = {
      0x0e8b4c61, 0x27d9, 0x4a35, {0xb8, 0xf0, 0x5c, 0x93, 0xe1, 0xd2, 0x7a, 0x46}};

  // ownAllocator: the reader insists on an allocator of its own.
  MemorySource(std::vector<uint8_t> bytes, HRESULT* phr, bool ownAllocator = false)
      : CBaseFilter(L"memory source", nullptr, &lock_, kClsid, phr),
        reader_(bytes),
        ownReader_(std::move(bytes)),
        pin_(this, &lock_, ownAllocator ? &ownReader_ : &reader_, phr) {}

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
  AsyncReaderPin* Pin() { return &pin_; }
  MemoryReader& Reader() { return reader_; }

 private:
  CCritSec lock_;
  MemoryReader reader_;
  OwnAllocatorReader ownReader_;
  AsyncReaderPin pin_;
};

}  // namespace vqtest
