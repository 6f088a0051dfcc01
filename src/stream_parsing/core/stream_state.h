// The observable state on every stream: the kind of the last notification and its event, and the
// listeners told of each one. Embedded in its stream (the third base); listeners are not owned.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "stream_parsing/core/base_event.h"

namespace SPL {

class StreamStateHelper;

// A listener of stream states (the navigation parser).
class BaseNotify {
 public:
  virtual void OnNotify(StreamStateHelper* source) = 0;

 protected:
  ~BaseNotify() = default;
};

class StreamStateHelper {
 public:
  StreamStateHelper() = default;
  virtual ~StreamStateHelper() = default;
  StreamStateHelper(const StreamStateHelper&) = delete;
  StreamStateHelper& operator=(const StreamStateHelper&) = delete;

  virtual void AddListener(BaseNotify* listener) {
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
      listeners_.push_back(listener);
    }
  }
  virtual void RemoveListener(BaseNotify* listener) {
    const auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end()) listeners_.erase(it);
  }
  // Calls every listener in the order added. A listener must not add or remove listeners of this stream
  // while it is called.
  void Notify() {
    for (BaseNotify* listener : listeners_) listener->OnNotify(this);
  }

  const BaseEvent* GetEvent() const { return event_; }
  // The state as a number, for listeners that do not know the stream's enum.
  int32_t GetStateCode() const { return stateCode_; }
  bool HasListeners() const { return !listeners_.empty(); }

 protected:
  void SetEventAndCode(const BaseEvent* event, int32_t code) {
    event_ = event;
    stateCode_ = code;
  }

 private:
  std::vector<BaseNotify*> listeners_;
  const BaseEvent* event_ = nullptr;
  int32_t stateCode_ = -1;
};

template <class E>
class StreamState : public StreamStateHelper {
 public:
  // Stores state and event, then notifies: what every stream handler does.
  void SetState(E state, const BaseEvent* event) {
    state_ = state;
    SetEventAndCode(event, static_cast<int32_t>(state));
    Notify();
  }
  E GetState() const { return state_; }

 private:
  E state_{};  // meaningless before the first notification
};

}  // namespace SPL
