#pragma once

#include "framework/Enums.h"
#include "framework/Export.h"
#include "framework/UTF8String.h"

namespace Ovrin {

// Something a producer tells the host without failing.
class OVRIN_API Event {
 public:
  explicit Event(EventTypeEnum eventType) noexcept : type(eventType) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  virtual ~Event();

  EventTypeEnum Type() const noexcept { return type; }
  virtual EventSeverityEnum Severity() const noexcept;  // information
  virtual UTF8String Message() const;                   // empty

 private:
  EventTypeEnum type;
};

}  // namespace Ovrin
