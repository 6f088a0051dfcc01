/*
 * Calls each listener whose state mask shares a bit with the notification.
 */
#include "stream_parsing/core/stream_state.h"

namespace SPL {

void StreamStateHelper::NotifyListeners(uint32_t bit) {
  for (const Listener& entry : listeners_) {
    if (entry.states & bit) entry.listener->OnNotify(this);
  }
}

}  // namespace SPL
