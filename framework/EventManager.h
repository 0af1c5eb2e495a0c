#pragma once

#include <functional>
#include <vector>

#include "framework/Export.h"

namespace Ovrin {

class Event;

// The host's event sink. ReportEvent hands the event to every listener in
// the order they were added; the caller keeps ownership of the event, which
// lives only for the call. Hosts may also derive and override ReportEvent.
class OVRIN_API EventManager {
 public:
  using Listener = std::function<void(const Event&)>;

  EventManager() = default;
  EventManager(const EventManager&) = delete;
  EventManager& operator=(const EventManager&) = delete;
  virtual ~EventManager();

  void AddListener(Listener listener);
  virtual void ReportEvent(const Event* event) const;

 private:
  std::vector<Listener> listeners;
};

}  // namespace Ovrin
