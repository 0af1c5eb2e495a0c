#include "framework/ExceptionEvent.h"

namespace Ovrin {

ExceptionEvent::ExceptionEvent(EventTypeEnum eventType, const Exception& exceptionToKeep)
    : Event(eventType), exception(exceptionToKeep.Clone()) {
  // A host's own exception class may answer Clone with nothing; the event
  // then keeps what the base class holds rather than a null it would crash on.
  if (!exception) exception = std::make_unique<Exception>(exceptionToKeep);
}

ExceptionEvent::~ExceptionEvent() = default;

EventSeverityEnum ExceptionEvent::Severity() const noexcept { return kSeverityWarning; }

UTF8String ExceptionEvent::Message() const { return exception->Message(); }

}  // namespace Ovrin
