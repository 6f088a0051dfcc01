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

  // Every state code by default.
  static constexpr uint32_t kEveryState = 0xFFFFFFFF;

  // states: the state codes (bit n for code n) that the listener is told of, so that a listener that
  // follows a stream for one kind of unit is not called for every payload chunk; a code outside 0 to 31
  // reaches every listener. Adding a listener again adds the states.
  virtual void AddListener(BaseNotify* listener, uint32_t states = kEveryState) {
    if (!listener) return;
    const auto it = Find(listener);
    if (it != listeners_.end()) {
      it->states |= states;
    } else {
      listeners_.push_back({listener, states});
    }
    UpdateWanted();
  }
  // Replaces the states that a listener is told of. Allowed while it is called: the list keeps its
  // entries.
  void SetListenerStates(BaseNotify* listener, uint32_t states) {
    const auto it = Find(listener);
    if (it != listeners_.end()) it->states = states;
    UpdateWanted();
  }
  // Whether some listener is told of the state code.
  bool Wants(int32_t code) const { return (wanted_ & BitOf(code)) != 0; }
  virtual void RemoveListener(BaseNotify* listener) {
    const auto it = Find(listener);
    if (it != listeners_.end()) listeners_.erase(it);
    UpdateWanted();
  }
  // Calls every listener of the current state in the order added. A listener must not add or remove
  // listeners of this stream while it is called.
  // A state that no listener follows costs one test: a payload chunk is notified per transport packet.
  void Notify() {
    const uint32_t bit = BitOf(stateCode_);
    if ((wanted_ & bit) != 0) NotifyListeners(bit);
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
  struct Listener {
    BaseNotify* listener;
    uint32_t states;
  };
  // Out of line, so that the test in Notify stays inline wherever a state is set.
  void NotifyListeners(uint32_t bit);
  static uint32_t BitOf(int32_t code) {
    const uint32_t c = static_cast<uint32_t>(code);
    return c < 32 ? 1u << c : kEveryState;
  }
  void UpdateWanted() {
    wanted_ = 0;
    for (const Listener& entry : listeners_) wanted_ |= entry.states;
  }
  std::vector<Listener>::iterator Find(BaseNotify* listener) {
    return std::find_if(listeners_.begin(), listeners_.end(),
                        [listener](const Listener& entry) { return entry.listener == listener; });
  }

  std::vector<Listener> listeners_;
  uint32_t wanted_ = 0;  // the union of the listeners' states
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
