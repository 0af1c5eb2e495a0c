#include "tools/EventLog.h"

#include "framework/DiagnosticEvent.h"
#include "framework/Event.h"

namespace Ovrin {

EventLog::EventLog() {
  manager.AddListener([this](const Event& event) {
    if (const auto* diagnostic = dynamic_cast<const DiagnosticEvent*>(&event)) {
      diagnostics.push_back({diagnostic->Kind().Str(), diagnostic->File().Str(), diagnostic->Line(),
                             diagnostic->Count(), diagnostic->Message().Str(), diagnostic->IsSummary()});
      return;
    }
    events.push_back({event.Type(), event.Severity(), event.Message().Str()});
  });
}

}  // namespace Ovrin
