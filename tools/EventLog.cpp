/*
 * The constructor registers one listener that sorts events by dynamic type into two lists, copying
 * their text into owned strings. The listener captures this, so the log has to stay at its
 * address.
 */
#include "tools/EventLog.h"

#include <utility>

#include "framework/DiagnosticEvent.h"
#include "framework/Event.h"
#include "framework/ExceptionEvent.h"

namespace Ovrin {

EventLog::EventLog() {
  manager.AddListener([this](const Event& event) {
    // Tested first and returned from, so a diagnostic does not also land in events.
    if (const auto* diagnostic = dynamic_cast<const DiagnosticEvent*>(&event)) {
      diagnostics.push_back({diagnostic->Kind().Str(), diagnostic->File().Str(), diagnostic->Line(),
                             diagnostic->Count(), diagnostic->Message().Str(), diagnostic->IsSummary()});
      return;
    }
    LoggedEvent logged{event.Type(), event.Severity(), event.Message().Str(), {}};
    if (const auto* exception = dynamic_cast<const ExceptionEvent*>(&event)) {
      for (const UTF8String& file : exception->Files()) logged.files.push_back(file.Str());
    }
    events.push_back(std::move(logged));
  });
}

}  // namespace Ovrin
