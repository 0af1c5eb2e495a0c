#pragma once

#include <exception>
#include <memory>

#include "framework/Enums.h"
#include "framework/Export.h"
#include "framework/UTF8String.h"

namespace Ovrin {

// Base of the framework's exceptions, thrown by value.
class OVRIN_API Exception : public std::exception {
 public:
  Exception() = default;
  explicit Exception(UTF8String messageText) : message(std::move(messageText)) {}
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;
  ~Exception() override;

  const char* what() const noexcept override { return message.Value(); }
  const UTF8String& Message() const noexcept { return message; }
  void SetMessage(const UTF8String& text) { message = text; }
  ComponentRoleEnum Reporter() const noexcept { return reporter; }
  void SetReporter(ComponentRoleEnum role) noexcept { reporter = role; }

  // A copy of the most derived exception, so that events can keep it.
  virtual std::unique_ptr<Exception> Clone() const;

 private:
  UTF8String message;
  ComponentRoleEnum reporter = kRoleUnknown;
};

}  // namespace Ovrin
