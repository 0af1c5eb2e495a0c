#pragma once

#include <cstdint>

#include "framework/Event.h"
#include "framework/UTF8String.h"

namespace Ovrin {

// Content that a producer did not take as written, told to a host that asked
// for it: a warning with a fixed English text that names the file and the
// line, and the same facts as fields. A summary event stands for all the
// occurrences of its kind; it has no line.
class OVRIN_API DiagnosticEvent : public Event {
 public:
  DiagnosticEvent(UTF8String kind, UTF8String file, std::uint64_t line, std::uint64_t count, UTF8String message,
                  bool summary = false);
  ~DiagnosticEvent() override;

  // A short stable name of the kind, such as "face-corner-past-last-vertex".
  const UTF8String& Kind() const noexcept { return kind; }
  // The file the content is in; empty for a summary over several files.
  const UTF8String& File() const noexcept { return file; }
  // 1-based physical line; 0 for the whole file and for a summary.
  std::uint64_t Line() const noexcept { return line; }
  // 1 for one occurrence; for a summary, the occurrences of the kind in all.
  std::uint64_t Count() const noexcept { return count; }
  bool IsSummary() const noexcept { return summary; }
  EventSeverityEnum Severity() const noexcept override;  // warning
  UTF8String Message() const override;

 private:
  UTF8String kind;
  UTF8String file;
  std::uint64_t line;
  std::uint64_t count;
  UTF8String message;
  bool summary;
};

}  // namespace Ovrin
