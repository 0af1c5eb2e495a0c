/*
 * Supplies the defaults for events that override nothing: information severity and an empty
 * message.
 */
#include "framework/Event.h"

namespace Ovrin {

Event::~Event() = default;

EventSeverityEnum Event::Severity() const noexcept { return kSeverityInformation; }

UTF8String Event::Message() const { return UTF8String(); }

}  // namespace Ovrin
