#pragma once

#include <memory>

#include "framework/Event.h"
#include "framework/Exception.h"

namespace Ovrin {

// An exception reported instead of thrown. Keeps its own copy of it.
class OVRIN_API ExceptionEvent : public Event {
 public:
  ExceptionEvent(EventTypeEnum eventType, const Exception& exception);
  ~ExceptionEvent() override;

  const Exception& GetException() const noexcept { return *exception; }
  EventSeverityEnum Severity() const noexcept override;  // warning
  UTF8String Message() const override;                   // the exception's message

 private:
  std::unique_ptr<Exception> exception;
};

}  // namespace Ovrin
