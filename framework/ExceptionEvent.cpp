#include "framework/ExceptionEvent.h"

#include <utility>

namespace Ovrin {

ExceptionEvent::ExceptionEvent(EventTypeEnum eventType, const Exception& exceptionToKeep, UTF8String aboutObject,
                               std::vector<UTF8String> filesLookedFor)
    : Event(eventType),
      exception(exceptionToKeep.Clone()),
      objectId(std::move(aboutObject)),
      files(std::move(filesLookedFor)) {
  // A host's own exception class may answer Clone with nothing; the event
  // then keeps what the base class holds rather than a null it would crash on.
  if (!exception) exception = std::make_unique<Exception>(exceptionToKeep);
}

ExceptionEvent::~ExceptionEvent() = default;

EventSeverityEnum ExceptionEvent::Severity() const noexcept { return kSeverityWarning; }

UTF8String ExceptionEvent::Message() const { return exception->Message(); }

}  // namespace Ovrin
