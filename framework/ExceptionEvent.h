#pragma once

#include <memory>
#include <vector>

#include "framework/Event.h"
#include "framework/Exception.h"
#include "framework/UTF8String.h"

namespace Ovrin {

// An exception reported instead of thrown. Keeps its own copy of it and,
// when a query of one object raised it, that object and the files looked for.
class OVRIN_API ExceptionEvent : public Event {
 public:
  ExceptionEvent(EventTypeEnum eventType, const Exception& exception, UTF8String objectId = UTF8String(),
                 std::vector<UTF8String> files = {});
  ~ExceptionEvent() override;

  const Exception& GetException() const noexcept { return *exception; }
  // The object whose query raised it, such as a texture asked for its image;
  // empty when it is about no one object.
  const UTF8String& ObjectId() const noexcept { return objectId; }
  // The files looked for, in the order tried, as the bytes handed to the
  // system (not always UTF-8); empty when none.
  const std::vector<UTF8String>& Files() const noexcept { return files; }
  EventSeverityEnum Severity() const noexcept override;  // warning
  UTF8String Message() const override;                   // the exception's message

 private:
  std::unique_ptr<Exception> exception;
  UTF8String objectId;
  std::vector<UTF8String> files;
};

}  // namespace Ovrin
