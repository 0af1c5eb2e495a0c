#pragma once

#include <string>
#include <vector>

#include "framework/Enums.h"
#include "framework/EventManager.h"

namespace Ovrin {

struct LoggedEvent {
  EventTypeEnum type;
  EventSeverityEnum severity;
  std::string message;
};

// The host's event manager of an inspection: keeps a copy of every event it
// is handed, in order, since events live only for the report call.
class EventLog {
 public:
  EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  const EventManager& Manager() const noexcept { return manager; }
  const std::vector<LoggedEvent>& Events() const noexcept { return events; }

 private:
  EventManager manager;
  std::vector<LoggedEvent> events;
};

}  // namespace Ovrin
