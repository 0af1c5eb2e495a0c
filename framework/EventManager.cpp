#include "framework/EventManager.h"

#include "framework/Event.h"

namespace Ovrin {

EventManager::~EventManager() = default;

void EventManager::AddListener(Listener listener) {
  // An empty function would throw at the first event.
  if (listener) listeners.push_back(std::move(listener));
}

void EventManager::ReportEvent(const Event* event) const {
  if (!event) return;
  // Indexed, and each listener called through a copy: a listener that adds
  // another one must not pull the vector from under the call in progress.
  for (std::size_t i = 0; i < listeners.size(); ++i) {
    const Listener listener = listeners[i];
    listener(*event);
  }
}

}  // namespace Ovrin
