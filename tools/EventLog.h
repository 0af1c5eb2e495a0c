#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/Enums.h"
#include "framework/EventManager.h"

namespace Ovrin {

struct LoggedEvent {
  EventTypeEnum type;
  EventSeverityEnum severity;
  std::string message;
  std::vector<std::string> files;  // of an exception event: the files looked for, in order
};

// A diagnostic event: what the import did not take as written.
struct LoggedDiagnostic {
  std::string kind;
  std::string file;    // empty for a summary over several files
  std::uint64_t line;  // 0: the whole file, or a summary
  std::uint64_t count;
  std::string message;
  bool summary;
};

// The host's event manager of an inspection: keeps a copy of every event it
// is handed, in order, since events live only for the report call. The
// diagnostics, which a host gets only when it asks for them, are kept apart:
// the other events are those of a host with the default options.
class EventLog {
 public:
  EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  const EventManager& Manager() const noexcept { return manager; }
  const std::vector<LoggedEvent>& Events() const noexcept { return events; }
  const std::vector<LoggedDiagnostic>& Diagnostics() const noexcept { return diagnostics; }

 private:
  EventManager manager;
  std::vector<LoggedEvent> events;
  std::vector<LoggedDiagnostic> diagnostics;
};

}  // namespace Ovrin
