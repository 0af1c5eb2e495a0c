/*
 * Turns the facts of one diagnostic into a warning event of type kEventMessage. Strings arrive by
 * value and are moved into the fields, and Message returns a copy that may outlive the event.
 */
#include "framework/DiagnosticEvent.h"

#include <utility>

namespace Ovrin {

DiagnosticEvent::DiagnosticEvent(UTF8String eventKind, UTF8String eventFile, std::uint64_t eventLine,
                                 std::uint64_t eventCount, UTF8String eventMessage, bool isSummary)
    : Event(kEventMessage),
      kind(std::move(eventKind)),
      file(std::move(eventFile)),
      line(eventLine),
      count(eventCount),
      message(std::move(eventMessage)),
      summary(isSummary) {}

DiagnosticEvent::~DiagnosticEvent() = default;

EventSeverityEnum DiagnosticEvent::Severity() const noexcept { return kSeverityWarning; }

UTF8String DiagnosticEvent::Message() const { return message; }

}  // namespace Ovrin
