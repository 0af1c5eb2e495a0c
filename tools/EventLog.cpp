#include "tools/EventLog.h"

#include "framework/Event.h"

namespace Ovrin {

EventLog::EventLog() {
  manager.AddListener([this](const Event& event) {
    events.push_back({event.Type(), event.Severity(), event.Message().Str()});
  });
}

}  // namespace Ovrin
