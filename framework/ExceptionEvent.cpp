#include "framework/ExceptionEvent.h"

namespace Ovrin {

ExceptionEvent::ExceptionEvent(EventTypeEnum eventType, const Exception& exceptionToKeep)
    : Event(eventType), exception(exceptionToKeep.Clone()) {}

ExceptionEvent::~ExceptionEvent() = default;

EventSeverityEnum ExceptionEvent::Severity() const noexcept { return kSeverityWarning; }

UTF8String ExceptionEvent::Message() const { return exception->Message(); }

}  // namespace Ovrin
