// A listener that records every state a stream publishes (kind, position, size) and lets a test look at the
// header of each event while it is still valid.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "stream_parsing/core/stream_state.h"

namespace vqtest::video2 {

struct Published {
  int32_t state = -1;
  int64_t position = 0;
  uint32_t size = 0;
};

class StateRecorder : public SPL::BaseNotify {
 public:
  // onEvent, when set, sees each notification while its event and header are valid.
  explicit StateRecorder(std::function<void(const SPL::StreamStateHelper&)> onEvent = nullptr)
      : onEvent_(std::move(onEvent)) {}
  virtual ~StateRecorder() = default;

  void OnNotify(SPL::StreamStateHelper* source) override {
    const SPL::BaseEvent* e = source->GetEvent();
    published.push_back({source->GetStateCode(), e ? e->GetPosition() : -1, e ? e->GetSize() : 0});
    if (onEvent_) onEvent_(*source);
  }
  size_t Count(int32_t state) const {
    size_t n = 0;
    for (const auto& p : published) n += p.state == state;
    return n;
  }
  std::vector<int64_t> Positions(int32_t state) const {
    std::vector<int64_t> out;
    for (const auto& p : published)
      if (p.state == state) out.push_back(p.position);
    return out;
  }

  std::vector<Published> published;

 private:
  std::function<void(const SPL::StreamStateHelper&)> onEvent_;
};

}  // namespace vqtest::video2
