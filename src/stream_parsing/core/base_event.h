// The unit passed from a parser consumer to a stream and from a stream to its listeners: a header unit from
// its start code on, or a payload chunk, with its stream position. The producer owns the event (one per
// header class, refilled in place); it is valid only until the producer handles its next unit.
#pragma once

#include <cstdint>

namespace SPL {

// A receiver tells event kinds apart by their dynamic type. Asking As<Header>() compares one tag pointer,
// so a stream that tries its header kinds in order pays no RTTI walk per unit.
using EventKind = const void*;
template <class Header>
struct EventKindOf {
  static constexpr char tag = 0;
};

template <class Header>
class BaseEventParser;

class BaseEvent {
 public:
  BaseEvent() = default;
  virtual ~BaseEvent() = default;
  BaseEvent(const BaseEvent&) = default;
  BaseEvent& operator=(const BaseEvent&) = default;

  void Set(int64_t position, const uint8_t* data, uint32_t size, uint8_t flag) {
    position_ = position;
    data_ = data;
    size_ = size;
    flag_ = flag;
  }
  int64_t GetPosition() const { return position_; }
  const uint8_t* GetData() const { return data_; }
  uint32_t GetSize() const { return size_; }
  // Discontinuity: the first unit after one, and payload delivered with that flag.
  uint8_t GetFlag() const { return flag_; }
  void SetFlag(uint8_t flag) { flag_ = flag; }

  // The event as a BaseEventParser<Header>, or null when it carries another kind.
  template <class Header>
  const BaseEventParser<Header>* As() const {
    return kind_ == &EventKindOf<Header>::tag ? static_cast<const BaseEventParser<Header>*>(this) : nullptr;
  }
  template <class Header>
  BaseEventParser<Header>* As() {
    return kind_ == &EventKindOf<Header>::tag ? static_cast<BaseEventParser<Header>*>(this) : nullptr;
  }
  template <class Header>
  bool Is() const {
    return kind_ == &EventKindOf<Header>::tag;
  }
  EventKind GetKind() const { return kind_; }

 protected:
  explicit BaseEvent(EventKind kind) : kind_(kind) {}

 private:
  int64_t position_ = 0;
  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint8_t flag_ = 0;
  EventKind kind_ = nullptr;  // null for plain events (payload chunks)
};

// An event that carries a parsed header, owned by the producing consumer.
template <class Header>
class BaseEventParser : public BaseEvent {
 public:
  BaseEventParser() : BaseEvent(&EventKindOf<Header>::tag) {}
  explicit BaseEventParser(const Header* h) : BaseEvent(&EventKindOf<Header>::tag), header(h) {}

  const Header* GetHeader() const { return header; }
  void SetHeader(const Header* h) { header = h; }

  const Header* header = nullptr;
};

}  // namespace SPL
